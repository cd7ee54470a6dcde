/*
 * Turns the argument list into ScpiOptions, or into the exit status and text to print instead.
 * CLI11 collects the raw strings and handles help and version; ParseListenAddress and
 * ParseVoltRange then convert the addresses and the range, defaults fill what was not given, and
 * BoardsUsageError checks the rules that span options. Every usage error goes through one
 * formatter that ends it with a hint to run --help.
 */
#include "scpi/scpi_options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <climits>
#include <sstream>

namespace scpi {
namespace {

// Decimal digits only: the option parser's own conversion would read "010" as octal.
CLI::Validator BoardIndex() {
    // from_chars into an int64 reads plain decimal only: "010" becomes 10 and is written back as
    // "10" for the parser, while "-1", "+5", "3x" and anything above INT32_MAX get the message.
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (error != std::errc{} || end != text.data() + text.size() || value < 0 || value > INT32_MAX)
                return "'" + text + "' is not a whole number from 0 to " + std::to_string(INT32_MAX);
            text = std::to_string(value);
            return {};
        },
        "");
}

// Our words for CLI11's own texts, each naming its option.
std::string UsageText(const CLI::ParseError& error) {
    const std::string what = error.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        // The option's name is the text before the first colon; a message naming a missing value
        // gets one wording, every other mismatch the other.
        const std::string name = what.substr(0, what.find(':'));
        if (what.find("missing") != std::string::npos) return name + " needs a value";
        return name + " is given more than once";
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        // They come last first, as the parser takes the arguments: the first one given says it.
        const std::size_t start = what.find(": ");
        std::string extras = start == std::string::npos ? what : what.substr(start + 2);
        if (const std::size_t space = extras.rfind(' '); space != std::string::npos)
            extras.erase(0, space + 1);
        // A leading dash makes it an unknown option, anything else an unexpected positional
        // argument.
        return (extras.rfind("-", 0) == 0 ? "unknown option " : "unexpected argument ") + extras;
    }
    return what;
}

// What the option parser's own rules cannot say: a board twice, a port past 65535 for the last board.
std::string BoardsUsageError(const ScpiOptions& options) {
    // Pairwise comparison over the boards given. The list is never empty here, since the default
    // {0} is replaced only by a non-empty list, so last below cannot wrap.
    for (std::size_t i = 0; i < options.boards.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (options.boards[i] == options.boards[j])
                return "--board " + std::to_string(options.boards[i]) + " is given more than once";
        }
    }
    const std::size_t last = options.boards.size() - 1;
    for (const ListenAddress& address : options.addresses) {
        // Port 0 is skipped because the system picks each board's port. With port 65534 and three
        // boards, last is 2 and 65536 is over the bound, so the error names the third board.
        if (address.port != 0 && address.port + last > 65535)
            return "--listen " + address.Text() + ": board " + std::to_string(options.boards.back()) +
                   " would need port " + std::to_string(address.port + last) + ", above 65535";
    }
    return {};
}

}  // namespace

ParsedScpiCommandLine ParseScpiCommandLine(const std::vector<std::string>& args, const std::string& version) {
    ScpiOptions options;
    CLI::App app{
        "Serves DAC boards to lab software as SCPI instruments over TCP (VISA's raw socket resource, "
        "TCPIP0::host::5025::SOCKET): four waveform generator channels per board. Serves until SIGINT or "
        "SIGTERM, which stop every stream it started with the stop sequence.",
        kProgramName};
    app.set_version_flag("--version", std::string(kProgramName) + " " + version,
                         "Print the version and exit");
    app.get_formatter()->column_width(30);

    std::vector<std::string> listen;
    std::vector<std::int32_t> boards;
    std::string range;
    app.add_option("--listen", listen,
                   "Listen on ADDR[:PORT] (an IPv6 address in brackets with a port, [::1]:5025; port 5025 if "
                   "none, 0 for one the system chooses); repeatable (default 127.0.0.1 and ::1). SCPI has "
                   "no authentication: listen only on a trusted network")
        ->type_name("ADDR[:PORT]")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--board", boards,
                   "The board to serve, its position in the driver library's list from 0 (default 0); "
                   "repeated serves several, the first on each address's port, the next on the port after "
                   "it, and so on")
        ->type_name("N")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->transform(BoardIndex());
    app.add_option("--range", range,
                   "The volts of the codes: code c is VMIN + c x (VMAX - VMIN) / 65536 (default -1:1)")
        ->type_name("VMIN:VMAX");
    app.add_flag("--commands", options.commands,
                 "Print the commands the server takes, a header and its parameters a line, each followed "
                 "by what it does, and exit");
    app.footer(
        "Exit status: 0 after a stop signal (and after --help, --version and --commands); 1 when an address "
        "cannot be "
        "listened on; 2 for a usage error; 3 when a board does not exist.");

    ParsedScpiCommandLine parsed;
    // Returns a copy of parsed with status 2 and no options; a missing final period is added, so
    // "--range x: error" becomes "dacstream-scpi: --range x: error. Run with --help for more
    // information."
    const auto usageError = [&parsed](std::string text) {
        parsed.status = 2;
        if (text.empty() || text.back() != '.') text += ".";
        parsed.err = std::string(kProgramName) + ": " + text + " Run with --help for more information.\n";
        return parsed;
    };
    // CLI11's vector overload of parse takes the arguments in reverse order, consuming them from
    // the back.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // Help and version arrive as parse errors with exit code 0; app.exit writes their text,
        // which is returned on out with status 0 and no options.
        if (error.get_exit_code() == 0) {
            std::ostringstream out, err;
            app.exit(error, out, err);
            parsed.out = out.str();
            return parsed;
        }
        return usageError(UsageText(error));
    }
    for (const std::string& text : listen) {
        std::string error;
        const auto address = ParseListenAddress(text, error);
        if (!address) return usageError("--listen " + text + ": " + error);
        options.addresses.push_back(*address);
    }
    if (!options.addresses.empty()) {
        options.defaultAddresses = false;
    } else {
        options.addresses = {{"127.0.0.1", kDefaultPort}, {"::1", kDefaultPort}};
    }
    // Any --board replaces the default {0}; the list keeps the order given, which fixes each
    // board's port offset.
    if (!boards.empty()) options.boards = boards;
    if (!range.empty()) {
        std::string error;
        const auto parsedRange = ParseVoltRange(range, error);
        if (!parsedRange) return usageError("--range " + range + ": " + error);
        options.range = *parsedRange;
    }
    // Checked after the defaults are in place, so the port bound also applies to the default
    // addresses.
    if (const std::string usage = BoardsUsageError(options); !usage.empty()) return usageError(usage);
    parsed.options = options;
    return parsed;
}

}  // namespace scpi
