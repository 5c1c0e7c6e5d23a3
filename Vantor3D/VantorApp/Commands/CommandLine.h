#pragma once
// The command line of vantor3d: every command is one constant `Command` row that carries its name,
// summary, arguments, options and an example, so the parser, `--help`, and anything generated from
// the table (a man page, shell completion) read the same words.
//
//   constexpr cli::Option kDailyOptions[] = {{"--date", "YYYY-MM-DD", "the UTC day (default: today)"}};
//   constinit const cli::Command kDailyCommand{.name = "daily", ..., .options = kDailyOptions,
//                                              .run = runDaily};
//   int runDaily(const cli::Invocation& call) { if (auto d = call.value("--date")) ...; }
//
// Parsing: options may stand anywhere after the command's name; `--opt=value` equals `--opt value`;
// `--` ends the options (a phrase may then start with a dash); `-` alone is an argument (standard
// input); `--help` or `-h` prints the command's help to standard output and exits 0. Any other word
// that starts with a dash is an unknown option.
//
// Errors have one shape, one line on standard error: "vantor3d COMMAND: message", where COMMAND is
// the top-level command's name ("share", "--headless"). Bad usage exits 2, a failed job exits 1.
// Main thread only.

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor::cli {

struct Option {
    std::string_view name;       // "--date"
    std::string_view valueName;  // "YYYY-MM-DD"; empty for a flag that takes no value
    std::string_view help;       // one line
};

class Invocation;

inline constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

struct Command {
    std::string_view name;       // "daily", "--headless", or an action's word: "encode"
    std::string_view summary;    // one line, lower case, no full stop
    std::string_view arguments;  // the positional synopsis: "SEED SALT", "[CODE_OR_LINK]", "PHRASE..."
    std::size_t minArguments = 0;
    std::size_t maxArguments = 0;  // kUnbounded for "as many as given"
    std::span<const Option> options;
    std::string_view example;  // one full command line, starting with "vantor3d"
    // Help text that is only known at run time (a registry's names); may be null.
    std::string (*details)() = nullptr;
    // Either the command runs, or it picks one of its actions by the next word ("share encode").
    int (*run)(const Invocation&) = nullptr;
    std::span<const Command> actions;
};

// One parsed call of a command: its arguments and the options given, in order.
class Invocation {
  public:
    Invocation(const Command& top, const Command& leaf) : top_(top), leaf_(leaf) {}

    const Command& command() const { return leaf_; }
    // "share encode", "daily": the words that name the command after "vantor3d".
    std::string path() const;

    const std::vector<std::string_view>& arguments() const { return arguments_; }
    // The value of the last occurrence of a value option, if it was given.
    std::optional<std::string_view> value(std::string_view option) const;
    // Whether a flag (or a value option) was given at all.
    bool has(std::string_view option) const;

    // Prints "vantor3d TOP: message (try vantor3d PATH --help)" and returns 2.
    int usageError(std::string_view message) const;
    // Prints "vantor3d TOP: message" and returns 1.
    int failure(std::string_view message) const;

  private:
    friend struct InvocationParser;
    const Command& top_;
    const Command& leaf_;
    std::vector<std::string_view> arguments_;
    std::vector<std::pair<std::string_view, std::string_view>> options_;  // name, value ("" for a flag)
};

// The usage block for `--help`: synopsis, summary, arguments, options, details and the example.
std::string helpText(const Command& top, const Command& leaf);
// The program's own help: every command of the table with its summary.
std::string programHelp(std::span<const Command* const> table);

// A bash completion script for the table's commands, actions and options.
std::string bashCompletion(std::span<const Command* const> table);

// Parses `args` (argv without the program name) against the table and runs the command. Returns
// the exit status, after the final flush and close of standard output has been checked: a run that
// lost output never exits 0. `args` must not be empty (no arguments opens the window instead).
int dispatch(std::span<const Command* const> table, std::span<const std::string_view> args);

}  // namespace vantor::cli
