/*
 * Collects boot records from the journal, wtmpdb and wtmp. When files are named, each named source
 * is read in that order and their boots, notes and names are appended together. When none are
 * named, the system's sources are tried one after another until one reads, and their failures are
 * gathered into a single error.
 */
#include "BootSources.h"

#include <sys/stat.h>

namespace horavex::report {

namespace {

bool IsFile(const std::string& path) {
    struct stat st {};
    // stat follows symlinks. A missing path or any stat error counts as not a file.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

BootSources ReadBootSources(const BootSourceFiles& files, std::int64_t nowUs) {
    BootSources sources;
    // Appends a source's boots and notes in read order and records the source's name.
    auto add = [&](platform::BootHistory history, const std::string& name) {
        sources.boots.insert(sources.boots.end(), history.boots.begin(), history.boots.end());
        sources.notes.insert(sources.notes.end(), history.notes.begin(), history.notes.end());
        sources.names.push_back(name);
    };
    if (!files.journalDir.empty()) {
        // Errors are not caught for named sources, so the first one that fails aborts the whole
        // read.
        add(platform::ReadJournalBoots(files.journalDir), "journal " + files.journalDir);
    }
    if (!files.wtmpdbFile.empty()) {
        add(platform::ReadWtmpdbBoots(files.wtmpdbFile, nowUs), "wtmpdb " + files.wtmpdbFile);
    }
    if (!files.wtmpFile.empty()) {
        add(platform::ReadWtmpBoots(files.wtmpFile, nowUs), "wtmp " + files.wtmpFile);
    }
    if (files.journalDir.empty() && files.wtmpdbFile.empty() && files.wtmpFile.empty()) {
        // The journal when the system keeps one; else wtmpdb when the system has it, else
        // wtmp; each also when the one before is empty or cannot be read (then every reason is
        // told if the last fails too).
        std::string errors;
        auto failed = [&](const platform::BootSourceError& error) {
            errors += (errors.empty() ? "" : "; ") + std::string(error.what());
        };
        if (IsFolder(platform::PersistentJournalFolder)) {
            try {
                add(platform::ReadJournalBoots({}), "the system journal");
                // A successful read ends the search here, whatever it held. Only a thrown
                // BootSourceError moves on to the next source.
                return sources;
            } catch (const platform::BootSourceError& error) {
                failed(error);
            }
        }
        if (IsFile(platform::SystemWtmpdbFile)) {
            try {
                add(platform::ReadWtmpdbBoots(platform::SystemWtmpdbFile, nowUs),
                    std::string("wtmpdb ") + platform::SystemWtmpdbFile);
                return sources;
            } catch (const platform::BootSourceError& error) {
                failed(error);
            }
        }
        // wtmp is tried even when the file is absent, so that its error joins the others, e.g.
        // "reason 1; reason 2; reason 3".
        try {
            add(platform::ReadWtmpBoots(platform::SystemWtmpFile, nowUs),
                std::string("wtmp ") + platform::SystemWtmpFile);
        } catch (const platform::BootSourceError& error) {
            failed(error);
            // Thrown only when the last source fails too. Earlier failures alone never reach the
            // caller.
            throw platform::BootSourceError(errors);
        }
    }
    return sources;
}

} // namespace horavex::report
