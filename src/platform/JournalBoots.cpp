/*
 * Reads the boot history from systemd journal files, either this machine's own or those under a
 * given folder, without linking libsystemd: JournalApi resolves each sd-journal function once
 * through SystemdFunction. ReadJournalBoots collects candidate files and checks each with
 * JournalFileProblem, so unreadable or damaged ones become notes instead of silent gaps, then
 * opens the readable ones together in a Journal. For each boot id it takes the last entry's times,
 * looks for a clean shutdown and for the first login of a person, and returns the boots sorted by
 * start time. Failures surface as BootSourceError prefixed with the source's name.
 */
#include "BootId.h"
#include "BootRecords.h"
#include "Systemd.h"

#include <systemd/sd-id128.h>
#include <systemd/sd-journal.h>
#include <systemd/sd-messages.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>

namespace horavex::platform {

namespace {

// The sd-journal functions used here, found in libsystemd when first needed (the program does
// not link it, so that it starts without loading it).
struct JournalApi {
    decltype(sd_journal_add_match)* add_match =
        SystemdFunction<decltype(sd_journal_add_match)>("sd_journal_add_match");
    decltype(sd_journal_close)* close =
        SystemdFunction<decltype(sd_journal_close)>("sd_journal_close");
    decltype(sd_journal_flush_matches)* flush_matches =
        SystemdFunction<decltype(sd_journal_flush_matches)>("sd_journal_flush_matches");
    decltype(sd_journal_get_data)* get_data =
        SystemdFunction<decltype(sd_journal_get_data)>("sd_journal_get_data");
    decltype(sd_journal_get_monotonic_usec)* get_monotonic_usec =
        SystemdFunction<decltype(sd_journal_get_monotonic_usec)>("sd_journal_get_monotonic_usec");
    decltype(sd_journal_get_realtime_usec)* get_realtime_usec =
        SystemdFunction<decltype(sd_journal_get_realtime_usec)>("sd_journal_get_realtime_usec");
    decltype(sd_journal_next)* next = SystemdFunction<decltype(sd_journal_next)>("sd_journal_next");
    decltype(sd_journal_open_files)* open_files =
        SystemdFunction<decltype(sd_journal_open_files)>("sd_journal_open_files");
    decltype(sd_journal_previous)* previous =
        SystemdFunction<decltype(sd_journal_previous)>("sd_journal_previous");
    decltype(sd_journal_query_unique)* query_unique =
        SystemdFunction<decltype(sd_journal_query_unique)>("sd_journal_query_unique");
    decltype(sd_journal_seek_head)* seek_head =
        SystemdFunction<decltype(sd_journal_seek_head)>("sd_journal_seek_head");
    decltype(sd_journal_seek_tail)* seek_tail =
        SystemdFunction<decltype(sd_journal_seek_tail)>("sd_journal_seek_tail");

    decltype(sd_journal_restart_unique)* restart_unique =
        SystemdFunction<decltype(sd_journal_restart_unique)>("sd_journal_restart_unique");
    decltype(sd_journal_enumerate_available_unique)* enumerate_available_unique =
        SystemdFunction<decltype(sd_journal_enumerate_available_unique)>(
            "sd_journal_enumerate_available_unique");
    decltype(sd_id128_get_machine)* get_machine =
        SystemdFunction<decltype(sd_id128_get_machine)>("sd_id128_get_machine");

    // Journal and JournalFileProblem test this before calling anything, so a single missing symbol
    // makes reading refuse instead of calling through a null pointer; get_machine is also tested
    // on its own where it is used.
    bool complete() const {
        return restart_unique && enumerate_available_unique && get_machine && add_match && close &&
               flush_matches && get_data && get_monotonic_usec && get_realtime_usec && next &&
               open_files && previous && query_unique && seek_head && seek_tail;
    }
};

const JournalApi& Sd() {
    // A function-local static, so all lookups run once, on first use, and every later call shares
    // the same pointers.
    static const JournalApi api;
    return api;
}

} // namespace

const char* const PersistentJournalFolder = "/var/log/journal";

namespace {

// sd-journal reports failures as negative errno values, so the sign is flipped before asking for
// the text: -13 gives the text for 13.
std::string errorText(int negativeErrno) {
    return std::generic_category().message(-negativeErrno);
}

// Owns an open journal.
class Journal {
public:
    Journal(const std::string& name, const std::vector<std::string>& files) : name_(name) {
        // sd_journal_open_files takes a null-terminated array of C strings; the pointers stay
        // valid because files is alive for the whole constructor call.
        std::vector<const char*> paths;
        for (const std::string& file : files) {
            paths.push_back(file.c_str());
        }
        paths.push_back(nullptr);
        // Tested before open_files is called, since fail throws and so no null function is ever
        // reached.
        if (!Sd().complete()) {
            fail("cannot read the journal: libsystemd.so.0 is missing");
        }
        const int rc = Sd().open_files(&journal_, paths.data(), 0);
        if (rc < 0) {
            fail("cannot open the journal: " + errorText(rc));
        }
    }
    ~Journal() {
        if (journal_ != nullptr) {
            Sd().close(journal_);
        }
    }
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Every error from this class starts with the journal's name, e.g. "system journal: cannot
    // read: <reason>".
    [[noreturn]] void fail(const std::string& reason) const {
        throw BootSourceError(name_ + ": " + reason);
    }
    void check(int rc, const char* action) const {
        if (rc < 0) {
            fail(std::string(action) + ": " + errorText(rc));
        }
    }

    std::vector<std::string> bootIds() {
        std::vector<std::string> ids;
        // query_unique picks the field whose distinct values restart_unique and
        // enumerate_available_unique then walk, so it must come first.
        check(Sd().query_unique(journal_, "_BOOT_ID"), "cannot list the boots");
        const void* data = nullptr;
        size_t length = 0;
        Sd().restart_unique(journal_);
        // Each value arrives as "FIELD=value" bytes that are not zero-terminated, hence a string
        // built from data and length.
        while (Sd().enumerate_available_unique(journal_, &data, &length) > 0) {
            const std::string field(static_cast<const char*>(data), length);
            const std::string prefix = "_BOOT_ID=";
            // rfind from position 0 only tests whether the text starts with the prefix; values
            // without it are skipped.
            if (field.rfind(prefix, 0) == 0) {
                ids.push_back(field.substr(prefix.size()));
            }
        }
        return ids;
    }

    // Restricts the entries to the boot and, when given, one message id.
    void select(const std::string& bootId, const char* messageId = nullptr) {
        // Matches from an earlier select are dropped first; a match on _BOOT_ID and one on
        // MESSAGE_ID are both required of an entry.
        Sd().flush_matches(journal_);
        const std::string boot = "_BOOT_ID=" + bootId;
        check(Sd().add_match(journal_, boot.data(), boot.size()), "cannot read");
        if (messageId != nullptr) {
            const std::string id = std::string("MESSAGE_ID=") + messageId;
            check(Sd().add_match(journal_, id.data(), id.size()), "cannot read");
        }
    }

    bool first() {
        check(Sd().seek_head(journal_), "cannot read");
        // seek_head only positions before the first entry; next moves onto it and returns 0 when
        // no entry matches, which gives false.
        const int rc = Sd().next(journal_);
        check(rc, "cannot read");
        return rc > 0;
    }
    bool last() {
        check(Sd().seek_tail(journal_), "cannot read");
        // Likewise seek_tail positions after the last entry and previous steps back onto it.
        const int rc = Sd().previous(journal_);
        check(rc, "cannot read");
        return rc > 0;
    }

    std::int64_t realtimeUs() {
        uint64_t usec = 0;
        check(Sd().get_realtime_usec(journal_, &usec), "cannot read a time stamp");
        return static_cast<std::int64_t>(usec);
    }
    std::int64_t monotonicUs() {
        uint64_t usec = 0;
        sd_id128_t boot{};
        // The boot id written back is not used; select has already limited the entries to one
        // boot.
        check(Sd().get_monotonic_usec(journal_, &usec, &boot), "cannot read a time stamp");
        return static_cast<std::int64_t>(usec);
    }
    bool next() {
        const int rc = Sd().next(journal_);
        check(rc, "cannot read");
        return rc > 0;
    }
    std::string field(const char* name) {
        const void* data = nullptr;
        size_t length = 0;
        // A field missing from the entry gives an empty string rather than an error, so callers
        // compare with empty.
        if (Sd().get_data(journal_, name, &data, &length) < 0) {
            return {};
        }
        const std::string text(static_cast<const char*>(data), length);
        // get_data returns "NAME=value", so the name and the equals sign are cut off: USER_ID=1000
        // gives "1000".
        return text.substr(std::strlen(name) + 1);
    }

private:
    std::string name_;
    sd_journal* journal_ = nullptr;
};

// 32 lower-case hexadecimal digits, as sd_id128_to_string writes them.
std::string idText(sd_id128_t id) {
    // Each byte gives two digits, high half first: a byte 0x3a becomes "3a".
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : id.bytes) {
        text += Digits[byte >> 4];
        text += Digits[byte & 0x0f];
    }
    return text;
}

std::uint64_t LittleEndian64(const unsigned char* bytes) {
    std::uint64_t value = 0;
    // Goes from the last byte to the first, so bytes[0] ends in the lowest eight bits: 01 00 00 00
    // 00 00 00 00 gives 1.
    for (int i = 7; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

std::string GroupName(gid_t gid) {
    std::vector<char> buffer(4096);
    struct group entry {};
    struct group* found = nullptr;
    // The group is looked up with a fixed 4096-byte buffer; when getgrgid_r fails or finds no
    // group, the id itself is returned as text, so gid 1234 gives "1234".
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        return found->gr_name;
    }
    return std::to_string(gid);
}

// Who may read a file the user may not: root, its group when the group may read, and the
// groups its access list lets read (as systemd grants adm and wheel on the journal).
std::string PermissionReason(const std::string& path, const struct stat& st) {
    // The POSIX access list as the kernel keeps it: a 4-byte version, then 8-byte entries of
    // tag, permissions and id, little-endian. With one, the mode's group bits are its mask and
    // the owning group's own permissions are in the list.
    constexpr unsigned OwningGroupTag = 0x04;
    constexpr unsigned GroupTag = 0x08;
    constexpr unsigned ReadBit = 0x04;
    unsigned char acl[1024];
    // getxattr returns -1 when the file has no access list or the list exceeds 1024 bytes; then
    // the loop does not run and only the mode's group bit counts.
    const ssize_t size = ::getxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl);
    bool owningGroupReads = (st.st_mode & S_IRGRP) != 0;
    std::vector<gid_t> readers;
    // Starts after the 4-byte version and reads only whole 8-byte entries; a trailing partial
    // entry is ignored.
    for (ssize_t at = 4; size > 4 && at + 8 <= size; at += 8) {
        const unsigned tag = acl[at] | acl[at + 1] << 8;
        const bool reads = ((acl[at + 2] | acl[at + 3] << 8) & ReadBit) != 0;
        if (tag == OwningGroupTag) {
            owningGroupReads = reads;
        } else if (tag == GroupTag && reads) {
            // The id is the entry's last four bytes, little-endian; the top byte is widened to
            // unsigned first so the shift by 24 is done on an unsigned value.
            readers.push_back(static_cast<gid_t>(acl[at + 4] | acl[at + 5] << 8 |
                                                 acl[at + 6] << 16 |
                                                 static_cast<unsigned>(acl[at + 7]) << 24));
        }
    }
    if (owningGroupReads) {
        // The owning group comes first in the text, ahead of those from the access list.
        readers.insert(readers.begin(), st.st_gid);
    }
    std::vector<std::string> groups;
    for (const gid_t id : readers) {
        // A name is kept once, e.g. when the owning group is also named in the access list.
        if (std::string name = GroupName(id);
            std::find(groups.begin(), groups.end(), name) == groups.end()) {
            groups.push_back(std::move(name));
        }
    }
    // With groups adm and wheel this gives "permission denied (readable by root and the members of
    // the groups adm and wheel)"; three groups read "a, b and c", and none leaves "(readable by
    // root)".
    std::string text = "permission denied (readable by root";
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i == 0) {
            text += groups.size() == 1 ? " and the members of the group "
                                       : " and the members of the groups ";
        } else {
            text += i + 1 == groups.size() ? " and " : ", ";
        }
        text += groups[i];
    }
    return text + ")";
}

// Why a journal file cannot be read, or empty when it can: checks what the journal library
// skips without a word (it leaves unreadable and damaged files out of the journal).
std::string JournalFileProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::strerror(errno);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a permission refusal gets the list of readers; any other open failure gives the
        // system's text.
        return errno == EACCES ? PermissionReason(path, st) : std::string(std::strerror(errno));
    }
    unsigned char header[104] = {};
    const ssize_t got = ::read(fd, header, sizeof header);
    ::close(fd);
    // The size is tested after the read and close, so the descriptor is already closed; a
    // zero-byte file is reported as empty rather than truncated.
    if (st.st_size == 0) {
        return "empty (no journal data)";
    }
    // A short or failed read means the file cannot hold the 104 bytes the header checks below
    // need.
    if (got < static_cast<ssize_t>(sizeof header)) {
        return "truncated (shorter than a journal header)";
    }
    if (std::memcmp(header, "LPKSHHRH", 8) != 0) {
        return "corrupted (not a journal file: wrong signature)";
    }
    // The header's size and the arena's: the file holds both unless it was cut short.
    const std::uint64_t headerSize = LittleEndian64(header + 88);
    const std::uint64_t arenaSize = LittleEndian64(header + 96);
    // The middle test catches a sum that wraps past 2^64; a header size below the 104 bytes read
    // is refused as truncated too.
    if (headerSize < sizeof header || headerSize + arenaSize < headerSize ||
        headerSize + arenaSize > static_cast<std::uint64_t>(st.st_size)) {
        return "truncated (" + std::to_string(st.st_size) + " bytes of the " +
               std::to_string(headerSize + arenaSize) + " its header gives)";
    }
    // The file is opened alone and stepped to its first entry, so one the library would skip in a
    // combined journal, or one without entries, is reported here instead of vanishing.
    sd_journal* one = nullptr;
    const char* paths[] = {path.c_str(), nullptr};
    if (!Sd().complete()) {
        return "unreadable (libsystemd.so.0 is missing)";
    }
    int rc = Sd().open_files(&one, paths, 0);
    if (rc >= 0) {
        rc = Sd().next(one);
        Sd().close(one);
    }
    if (rc < 0) {
        return "corrupted (" + errorText(rc) + ")";
    }
    if (rc == 0) {
        return "empty (no journal entries)";
    }
    return {};
}

bool IsJournalFileName(const std::string& name) {
    auto endsWith = [&](const char* suffix) {
        const std::size_t n = std::strlen(suffix);
        // The name must be longer than the suffix, so a name that is only ".journal" does not
        // count.
        return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
    };
    return endsWith(".journal") || endsWith(".journal~");
}

// The journal files in `folder` and, when `subfolders`, in the folders in it.
void CollectJournalFiles(const std::string& folder, bool subfolders,
                         std::vector<std::string>& files) {
    DIR* dir = ::opendir(folder.c_str());
    // A missing or unreadable folder simply adds nothing.
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    // Sorted so files are checked and listed in name order, whatever order readdir gives.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        // stat follows symbolic links, so a link to a folder or a journal file is taken like its
        // target; an entry that cannot be examined is skipped.
        if (::stat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (subfolders) {
                // Subfolders get false, so only one level below the given folder is searched.
                CollectJournalFiles(path, false, files);
            }
        } else if (S_ISREG(st.st_mode) && IsJournalFileName(name)) {
            files.push_back(path);
        }
    }
}

// logind names the session's class in its notice ("New session '2' of user 'gdm' with class
// 'greeter' and type 'wayland'."); older versions do not, and their sessions count.
bool IsUserSessionClass(const std::string& message) {
    const std::string marker = " with class '";
    const std::size_t at = message.find(marker);
    if (at == std::string::npos) {
        // Without the marker the notice names no class, and the session counts.
        return true;
    }
    // Only the four characters after the marker are compared, so any class whose name begins with
    // "user" counts as a user session.
    return message.compare(at + marker.size(), 4, "user") == 0;
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        // Separates the parts with "; ": {"a", "b"} gives "a; b".
        text += (text.empty() ? "" : "; ") + part;
    }
    return text;
}

} // namespace

BootHistory ReadJournalBoots(const std::string& directory) {
    // An empty directory means the system journal; name is what every error and note starts with.
    const bool system = directory.empty();
    const std::string name = system ? "system journal" : directory;
    std::vector<std::string> files;
    if (system) {
        // This machine's own files, kept and volatile.
        sd_id128_t machine{};
        // Without the machine id no system files are collected, which ends in the "no journal
        // files" error below.
        if (Sd().get_machine != nullptr && Sd().get_machine(&machine) >= 0) {
            CollectJournalFiles(std::string(PersistentJournalFolder) + "/" + idText(machine), false,
                                files);
            CollectJournalFiles("/run/log/journal/" + idText(machine), false, files);
        }
    } else {
        struct stat st {};
        if (::stat(directory.c_str(), &st) != 0) {
            throw BootSourceError(name + ": " + std::strerror(errno));
        }
        if (!S_ISDIR(st.st_mode)) {
            throw BootSourceError(name + ": not a folder");
        }
        CollectJournalFiles(directory, true, files);
    }
    BootHistory history;
    std::vector<std::string> readable;
    // Every file is checked before any are opened together, so one bad file becomes a note instead
    // of going unmentioned.
    for (const std::string& file : files) {
        const std::string problem = JournalFileProblem(file);
        if (problem.empty()) {
            readable.push_back(file);
        } else {
            history.notes.push_back(file + ": " + problem);
        }
    }
    if (readable.empty()) {
        throw BootSourceError(name + ": no journal entries found" +
                              (history.notes.empty() ? std::string(" (no journal files)")
                                                     : " (" + Joined(history.notes) + ")"));
    }

    Journal journal(name, readable);
    // The message ids from sd-messages.h as 32-digit text, to compare with the MESSAGE_ID values
    // that field() returns.
    const std::string shutdownId = idText(SD_MESSAGE_SHUTDOWN);
    const std::string stopId = idText(SD_MESSAGE_JOURNAL_STOP);
    const std::string loginId = idText(SD_MESSAGE_SESSION_START);
    sd_id128_t machine{};
    // Empty when the machine id is unknown; then no login is treated as local.
    const std::string thisMachine = Sd().get_machine != nullptr && Sd().get_machine(&machine) >= 0
                                        ? idText(machine)
                                        : std::string();

    for (const std::string& id : journal.bootIds()) {
        BootRecord boot;
        boot.bootId = BootIdText(id);
        journal.select(id);
        // A boot id with no matching entry is skipped and adds no record.
        if (!journal.last()) {
            continue;
        }
        // The boot on the clock as it was set last in the boot: the last entry's time less its
        // time since boot. Entries of one boot are in the order they were written, whatever the
        // wall clock did meanwhile.
        boot.lastUs = journal.realtimeUs();
        // E.g. a last entry at wall time 1,000,000,000 µs written 600,000,000 µs after boot gives
        // a start of 400,000,000 µs.
        boot.startUs = boot.lastUs - journal.monotonicUs();
        // When the boot's very last entry is the journal's stop message, the boot counts as shut
        // down without a second search; otherwise any shutdown message in the boot counts.
        boot.shutdown = journal.field("MESSAGE_ID") == stopId;
        if (!boot.shutdown) {
            journal.select(id, shutdownId.c_str());
            boot.shutdown = journal.first();
        }
        journal.select(id, loginId.c_str());
        // Walks the boot's session-start notices in journal order and keeps the first that is a
        // user session of a person account.
        for (bool more = journal.first(); more; more = journal.next()) {
            const std::string user = journal.field("USER_ID");
            if (!IsUserSessionClass(journal.field("MESSAGE"))) {
                continue; // a login screen's, a lock screen's or a service manager's session
            }
            // Tells IsPersonAccount whether the entry was written on this machine, judged by its
            // _MACHINE_ID.
            const bool local = !thisMachine.empty() && journal.field("_MACHINE_ID") == thisMachine;
            if (!user.empty() && IsPersonAccount(user, local)) {
                boot.user = user;
                break;
            }
        }
        // A boot without such a login is still recorded, with an empty user.
        history.boots.push_back(boot);
    }
    if (history.boots.empty()) {
        // Here files were found, so the notes are joined without the "no journal files" text.
        throw BootSourceError(
            name + ": no journal entries found" +
            (history.notes.empty() ? std::string() : " (" + Joined(history.notes) + ")"));
    }
    // Ordered by start time, oldest first, whatever order bootIds gave.
    std::sort(history.boots.begin(), history.boots.end(),
              [](const BootRecord& a, const BootRecord& b) { return a.startUs < b.startUs; });
    return history;
}

} // namespace horavex::platform
