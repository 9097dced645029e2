// horavex-reg: reads and changes the Horavex registry store from the command line.

#include "HoravexVersion.h"
#include "RegText.h"
#include "platform/InstanceLock.h"
#include "platform/RegistryName.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using horavex::platform::Registry;
using horavex::platform::RegistryError;
using namespace horavex::tools;

namespace {

// These match the exit status described in the help text: usage errors return 2, and every runtime
// failure returns 1.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// Printed unchanged for -h or --help.
const char* const HelpText = R"(Usage: horavex-reg [--db PATH] [--force] COMMAND [ARGUMENTS]

Reads and changes the registry store of Horavex.

Commands:
  export [KEY]        Print KEY with all its subkeys (the whole store without KEY)
                      in the registry text format below.
  import FILE         Merge FILE into the store; FILE '-' reads standard input.
                      The whole file is checked first: on a malformed line it
                      prints FILE:LINE: what is wrong, and changes nothing.
                      Otherwise every change lands in one transaction.
  query KEY [VALUE]   Print the values of KEY, or only VALUE, as text lines.
  delete KEY [VALUE]  Delete KEY with its values and subkeys, or only VALUE.

export and query only read: they work on a read-only store and while another
program writes. On a damaged store, export prints every key and value it can
still read, says on standard error what it skipped, and exits with 1.
import and delete refuse while Horavex runs on the store (its exit would write
the store back over the change); --force makes the change all the same, and
Horavex then keeps it.

Options:
  --db PATH           Use the store in PATH (created when missing) instead of
                      $XDG_DATA_HOME/horavex/registry.db, or
                      ~/.local/share/horavex/registry.db when XDG_DATA_HOME is unset.
  --force             import or delete even while Horavex runs.
  -h, --help          Show this text.
  -v, --version       Show the version of Horavex this tool belongs to.

KEY is written HKEY_LOCAL_MACHINE\Software\Horavex; HKLM\ may stand for
HKEY_LOCAL_MACHINE\, and a path without a root is taken as below it. Key and
value names are case-insensitive and keep the case they were created with.
An empty VALUE ('') names the default value, written @ in the text format.

Text format (what export writes and import reads; lines end with LF, CR LF is
accepted on input; import reads UTF-8, or UTF-16LE with a byte-order mark as
regedit saves it):

  Windows Registry Editor Version 5.00

  [HKEY_LOCAL_MACHINE\Software\Horavex]
  "Name"="text"                  REG_SZ; \\ and \" stand for \ and "
  "Count"=dword:0000002a         REG_DWORD, 1 to 8 hex digits
  "Stamp"=hex:00,00,f0,3f        REG_BINARY, bytes in hex
  "Path"=hex(2):25,00            any other type N (hex), or a REG_DWORD whose
                                 size is not 4 bytes, as hex(N)
  @="text"                       the default value

  [-HKEY_LOCAL_MACHINE\Software\Old]    (import) delete the key and subkeys
  "Gone"=-                              (import) delete the value

The first line must be the header shown. A blank line ends each key. Long hex
data is wrapped after a comma with a trailing backslash; import accepts that.
Lines starting with ';' are comments. Keys deeper than 512 levels are refused. Export writes keys depth first, subkeys
sorted case-insensitively, values in the order they were first written, so
export, import into an empty store and export again give identical text.
Strings holding control characters are exported as hex(1) to keep them exact.

Exit status: 0 on success; 1 when a key or value is missing, a file is
malformed or the store fails; 2 for a wrong command line.

Examples:
  horavex-reg export > backup.reg
  horavex-reg export 'HKLM\Software\Horavex\Logz'
  horavex-reg --db /tmp/test.db import seed.reg
  printf 'Windows Registry Editor Version 5.00\n\n[HKLM\\Software\\Horavex]\n"Count"=dword:5\n' | horavex-reg import -
  horavex-reg query 'HKLM\Software\Horavex' Count
  horavex-reg delete 'HKLM\Software\Horavex\Logz'
)";

// Returns ExitUsage so that callers can write return usage(...).
int usage(const std::string& message) {
    std::cerr << "horavex-reg: " << message << "\nTry 'horavex-reg --help'.\n";
    return ExitUsage;
}

int failed(const std::string& message) {
    std::cerr << "horavex-reg: " << message << "\n";
    return ExitFailed;
}

// The flush is checked as well, so output still buffered when it fails, for example on a full disk
// or a closed pipe, yields ExitFailed instead of being lost at exit. The message uses errno from
// the call that failed.
int writeOut(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        return failed(std::string("cannot write the output: ") + std::strerror(errno));
    }
    return ExitOk;
}

// "-" reads all of standard input. Files are opened in binary mode so that CR LF and a UTF-16
// byte-order mark reach the parser unchanged. On failure it returns false, error holds the
// message, and text is not assigned.
bool readAll(const std::string& file, std::string& text, std::string& error) {
    if (file == "-") {
        std::ostringstream buffer;
        buffer << std::cin.rdbuf();
        if (std::cin.bad()) {
            error = "cannot read standard input";
            return false;
        }
        text = buffer.str();
        return true;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file + ": cannot read: " + std::strerror(errno);
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = file + ": cannot read";
        return false;
    }
    return true;
}

// Quotes the name without escaping, for messages only; the empty name is shown as @.
std::string valueLabel(const std::string& name) {
    return name.empty() ? "@" : "\"" + name + "\"";
}

// Every argument check below returns ExitUsage before any file or store is touched. Only after
// that does the import input get read, the instance lock get checked for writing commands, and the
// store get opened in the mode the command needs.
int run(const std::string& dbPath, bool force, const std::vector<std::string>& args) {
    const std::string& command = args[0];
    std::size_t count = args.size() - 1;

    std::string key;
    bool hasKey = false;
    if (command == "export" || command == "query" || command == "delete") {
        // export takes 0 or 1 arguments; query and delete take 1 or 2.
        std::size_t most = command == "export" ? 1 : 2;
        std::size_t least = command == "export" ? 0 : 1;
        if (count < least || count > most) {
            return usage("wrong number of arguments for " + command);
        }
        if (count >= 1) {
            try {
                // hasKey tells an export with no KEY, which covers the whole store, apart from an
                // explicit key that maps to the empty root path.
                key = keyPathOf(args[1], true);
                hasKey = true;
            } catch (const KeyNameError& e) {
                return usage(e.what());
            }
        }
        // An empty path is the root, which delete refuses.
        if (command == "delete" && key.empty()) {
            return usage("HKEY_LOCAL_MACHINE itself cannot be deleted");
        }
    } else if (command == "import") {
        if (count != 1) {
            return usage("import needs one FILE (or - for standard input)");
        }
    } else {
        return usage("unknown command \"" + command + "\"");
    }

    // Read the input before opening the store, so a missing file leaves no trace.
    std::string text;
    if (command == "import") {
        std::string error;
        if (!readAll(args[1], text, error)) {
            return failed(error);
        }
    }

    std::string path = dbPath.empty() ? Registry::defaultPath() : dbPath;
    const bool writes = command == "import" || command == "delete";
    // The lock is consulted only for import and delete, and --force skips the check.
    if (writes && !force && horavex::platform::InstanceLock::IsHeld(path)) {
        return failed("Horavex is running on " + path +
                      ": its exit would write the store back over this change. Quit Horavex "
                      "first, or add --force (Horavex then keeps the change).");
    }
    if (command == "export") {
        Registry reader(path, Registry::Mode::ReadOnly);
        // The existence check applies only when a key was given.
        if (hasKey && !reader.keyExists(key)) {
            return failed("key not found: " + fullKeyName(key));
        }
        // Salvage happens only for a whole-store export of a store that is not intact. It exits
        // with ExitFailed even when the output succeeds; writeOut's result is not used, so a write
        // failure also ends in 1.
        if (!hasKey && !reader.intact()) {
            // Damaged: what can still be read is worth more than nothing.
            std::vector<std::string> skipped;
            const std::string salvaged = salvageRegText(reader, skipped);
            std::cerr << "horavex-reg: " << path
                      << ": the registry file is damaged; exporting what can still be read\n";
            for (const auto& line : skipped) {
                std::cerr << "horavex-reg: skipped " << line << "\n";
            }
            writeOut(salvaged);
            return ExitFailed;
        }
        // Written out key by key: a large store never has to fit in memory as text.
        bool writeFailed = false;
        // After the first short fwrite, later chunks are dropped while the traversal still runs to
        // its end; the flush then catches errors that were still buffered.
        exportRegText(reader, key, [&](const std::string& chunk) {
            if (!writeFailed &&
                std::fwrite(chunk.data(), 1, chunk.size(), stdout) != chunk.size()) {
                writeFailed = true;
            }
        });
        if (writeFailed || std::fflush(stdout) != 0) {
            return failed(std::string("cannot write the output: ") + std::strerror(errno));
        }
        return ExitOk;
    }
    // Only delete opens the store read-write here; query opens it read-only.
    Registry registry(path, writes ? Registry::Mode::ReadWrite : Registry::Mode::ReadOnly);

    if (command == "import") {
        // This name prefixes the FILE:LINE parse messages.
        std::string name = args[1] == "-" ? "<stdin>" : args[1];
        std::vector<RegChange> changes;
        try {
            // The whole text is parsed before any change is applied. RegTextError's message is
            // printed as it is, with no program prefix, and applyRegChanges is never reached.
            changes = parseRegText(text, name);
        } catch (const RegTextError& e) {
            std::cerr << e.what() << "\n";
            return ExitFailed;
        }
        applyRegChanges(registry, changes);
        return ExitOk;
    }
    if (!registry.keyExists(key)) {
        return failed("key not found: " + fullKeyName(key));
    }
    const bool oneValue = count == 2;
    // An empty VALUE argument names the default value, so count, not emptiness, decides whether
    // one value is meant.
    const std::string name = oneValue ? args[2] : std::string();
    if (oneValue && !registry.readValue(key, name)) {
        return failed("value not found: " + valueLabel(name) + " in " + fullKeyName(key));
    }
    if (command == "query") {
        std::string out;
        // Print the names as they are stored, whatever case the user typed.
        std::vector<std::string> names;
        // Filtering the stored names with SameName prints each name in its stored case, in the
        // order valueNames returns them.
        for (const auto& stored : registry.valueNames(key)) {
            if (!oneValue || horavex::platform::SameName(stored, name)) {
                names.push_back(stored);
            }
        }
        for (const auto& each : names) {
            // A value that reads back empty is skipped rather than failing the query.
            if (auto value = registry.readValue(key, each)) {
                out += formatValue(each, *value);
            }
        }
        return writeOut(out);
    }
    if (oneValue) {
        registry.deleteValue(key, name);
    } else {
        registry.deleteKey(key);
    }
    return ExitOk;
}

} // namespace

// Options are recognised only before the first non-option word. From the command on, every word
// goes into args, even one starting with '-', so a value named -x reaches run. -h and -v take
// effect at once and ignore what follows.
int main(int argc, char** argv) {
    std::string dbPath;
    bool force = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!args.empty()) {
            args.push_back(arg);
        } else if (arg == "-h" || arg == "--help") {
            std::cout << HelpText;
            // The exit status reports whether the text actually reached standard output.
            return std::cout.flush() ? ExitOk : ExitFailed;
        } else if (arg == "--force") {
            force = true;
        } else if (arg == "-v" || arg == "--version") {
            // The same text as the program's own --version.
            std::cout << "Horavex " << horavex::Version << "\n";
            return std::cout.flush() ? ExitOk : ExitFailed;
        } else if (arg == "--db") {
            if (i + 1 >= argc) {
                return usage("--db needs a PATH");
            }
            dbPath = argv[++i];
            if (dbPath.empty()) {
                return usage("--db needs a PATH");
            }
        } else if (arg.rfind("--db=", 0) == 0) {
            dbPath = arg.substr(5);
            if (dbPath.empty()) {
                return usage("--db needs a PATH");
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage("unknown option \"" + arg + "\"");
        } else {
            args.push_back(arg);
        }
    }
    if (args.empty()) {
        return usage("a command is missing");
    }
    // RegistryError and any other std::exception thrown by run both become ExitFailed with their
    // message.
    try {
        return run(dbPath, force, args);
    } catch (const RegistryError& e) {
        return failed(e.what());
    } catch (const std::exception& e) {
        return failed(e.what());
    }
}
