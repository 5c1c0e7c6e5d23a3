/*
 * Turns the words after the program's name into one command's run and its exit status. dispatch
 * picks a table row by the first word, steps down to an action if the row has any, and lets
 * InvocationParser fill the Invocation that the row's run function reads. Errors go to standard
 * error, while help is built as a string first. finishWith closes standard output, so it comes
 * last and nothing may be written there afterwards. Words and options are kept as views, so the
 * strings behind args must outlive the call.
 */
#include "Vantor3D/VantorApp/Commands/CommandLine.h"

#include <algorithm>
#include <cstdio>

#include "Vantor3D/VantorApp/Commands/StandardOutput.h"

namespace vantor::cli {

namespace {

// A string_view need not end in a null character, so each one is printed with its length as the
// precision.
void printError(const Command& top, std::string_view message) {
    std::fprintf(stderr, "vantor3d %.*s: %.*s\n", static_cast<int>(top.name.size()), top.name.data(),
                 static_cast<int>(message.size()), message.data());
}

std::string quoted(std::string_view word) {
    return "'" + std::string(word) + "'";
}

// The whole name must match, so "--dat" does not find "--date". The pointer leads into the
// command's own option list; null means unknown.
const Option* findOption(const Command& command, std::string_view name) {
    const auto found = std::find_if(command.options.begin(), command.options.end(),
                                    [&](const Option& o) { return o.name == name; });
    return found == command.options.end() ? nullptr : &*found;
}

// top and leaf are compared by address: the same object means the command was named without an
// action.
std::string synopsis(const Command& top, const Command& leaf) {
    std::string line = "vantor3d " + std::string(top.name);
    if (&top != &leaf) line += " " + std::string(leaf.name);
    if (!leaf.actions.empty()) {
        line += " ";
        for (std::size_t i = 0; i < leaf.actions.size(); ++i)
            line += (i ? "|" : "") + std::string(leaf.actions[i].name);
        // A row with actions stops here, as in "vantor3d share encode|decode ...", because options
        // and arguments belong to the actions.
        return line + " ...";
    }
    for (const Option& o : leaf.options) {
        line += " [" + std::string(o.name);
        if (!o.valueName.empty()) line += " " + std::string(o.valueName);
        line += "]";
    }
    if (!leaf.arguments.empty()) line += " " + std::string(leaf.arguments);
    return line;
}

// Finishes the run: a command that succeeded still fails if its output did not arrive.
int finishWith(const Command& top, int status) {
    if (auto done = standard_output::finish(); !done && status == 0) {
        printError(top, done.error().message);
        return 1;
    }
    return status;  // a failed command has already said why, lost output included
}

int printHelp(const Command& top, const std::string& text) {
    (void)standard_output::write(text);  // a failure is reported by the final check
    return finishWith(top, 0);
}

}  // namespace

// Reads the words after the command's name into an Invocation; on bad usage prints the error.
struct InvocationParser {
    enum class Outcome { run, help, error };

    // Fills the call word by word. When it returns error the message is already printed, so the
    // caller only has to return the status.
    static Outcome parse(Invocation& call, std::span<const std::string_view> args) {
        const Command& command = call.leaf_;
        bool optionsEnded = false;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string_view word = args[i];
            // This test comes before the one for "--", so a second "--" is an ordinary argument.
            // An empty word does not start with a dash and is an argument too.
            if (optionsEnded || word == "-" || !word.starts_with('-')) {
                call.arguments_.push_back(word);
                continue;
            }
            if (word == "--") {
                optionsEnded = true;
                continue;
            }
            // Help returns before the argument count is checked, so "hash --help" works without
            // SEED and SALT.
            if (word == "--help" || word == "-h") return Outcome::help;
            const std::size_t equals = word.find('=');
            // Without "=" the position is npos and substr keeps the whole word;
            // "--date=2025-03-07" gives "--date".
            const std::string_view name = word.substr(0, equals);
            const Option* option = word.starts_with("--") ? findOption(command, name) : nullptr;
            if (!option) {
                call.usageError("unknown option " + quoted(name));
                return Outcome::error;
            }
            if (option->valueName.empty()) {
                // The sign itself is tested, so a flag followed by a bare "=" is refused as well.
                if (equals != std::string_view::npos) {
                    call.usageError(std::string(name) + " takes no value");
                    return Outcome::error;
                }
                call.options_.emplace_back(option->name, std::string_view{});
                continue;
            }
            std::string_view value;
            if (equals != std::string_view::npos) {
                // Only the first "=" splits the word, so a value may contain more of them, and
                // "--name=" gives an empty value.
                value = word.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // The next word is taken whatever it looks like and skipped by the loop: in
                // "--date --help" the date is "--help".
                value = args[++i];
            } else {
                call.usageError(std::string(name) + " needs a value (" + std::string(option->valueName) +
                                ")");
                return Outcome::error;
            }
            call.options_.emplace_back(option->name, value);
        }
        const std::size_t n = call.arguments_.size();
        // Checked after the loop because options may stand between arguments. With a maximum of 2
        // and three arguments given, index 2 names the first surplus one.
        if (n < command.minArguments || n > command.maxArguments) {
            if (n > command.maxArguments)
                call.usageError("unexpected argument " + quoted(call.arguments_[command.maxArguments]));
            else
                call.usageError("missing " + std::string(command.arguments));
            return Outcome::error;
        }
        return Outcome::run;
    }
};

std::string Invocation::path() const {
    return &top_ == &leaf_ ? std::string(top_.name) : std::string(top_.name) + " " + std::string(leaf_.name);
}

std::optional<std::string_view> Invocation::value(std::string_view option) const {
    // Searching from the back lets the last occurrence win: "--date A --date B" gives B. A flag
    // that was given yields an empty view, not nullopt.
    for (auto it = options_.rbegin(); it != options_.rend(); ++it)
        if (it->first == option) return it->second;
    return std::nullopt;
}

bool Invocation::has(std::string_view option) const {
    return std::any_of(options_.begin(), options_.end(), [&](const auto& o) { return o.first == option; });
}

// Returns the exit status so that a run function can print and leave in one statement. The hint
// uses the full path, so it leads to the action's own help.
int Invocation::usageError(std::string_view message) const {
    printError(top_, std::string(message) + " (try vantor3d " + path() + " --help)");
    return 2;
}

int Invocation::failure(std::string_view message) const {
    printError(top_, message);
    return 1;
}

// For a row with actions, dispatch passes the same row twice and the text lists the actions;
// otherwise leaf is the command or action that would have run.
std::string helpText(const Command& top, const Command& leaf) {
    std::string text = "usage: " + synopsis(top, leaf) + "\n\n" + std::string(leaf.summary) + "\n";
    if (!leaf.actions.empty()) {
        text += "\ncommands:\n";
        for (const Command& a : leaf.actions) {
            const std::string line = synopsis(top, a);
            text += "  " + line + "\n      " + std::string(a.summary) + "\n";
        }
    }
    if (!leaf.options.empty()) {
        text += "\noptions:\n";
        for (const Option& o : leaf.options) {
            std::string head = std::string(o.name);
            if (!o.valueName.empty()) head += " " + std::string(o.valueName);
            // Pads to 24 columns but keeps at least two spaces: "--date YYYY-MM-DD" has 17
            // characters and grows to 24, while a head of 23 grows to 25.
            head.resize(std::max<std::size_t>(head.size() + 2, 24), ' ');
            text += "  " + head + std::string(o.help) + "\n";
        }
    }
    // details is called only when help is printed, and the next line adds a line end if its text
    // lacks one.
    if (leaf.details) text += "\n" + leaf.details();
    if (!text.ends_with("\n")) text += "\n";
    if (!leaf.example.empty()) text += "\nexample:\n  " + std::string(leaf.example) + "\n";
    for (const Command& a : leaf.actions)
        if (!a.example.empty())
            text += (&a == &leaf.actions.front() ? "\nexamples:\n  " : "  ") + std::string(a.example) + "\n";
    return text;
}

std::string programHelp(std::span<const Command* const> table) {
    std::string text =
        "usage: vantor3d [COMMAND [ARGS...]]\n\n"
        "With no command, opens the Vantor 3D window. Each command runs one job and exits;\n"
        "vantor3d COMMAND --help tells more.\n\ncommands:\n";
    for (const Command* c : table) {
        std::string name(c->name);
        // The column is 13 wide, or two more than a longer name: "companion-spec" has 14
        // characters and takes 16.
        name.resize(std::max<std::size_t>(name.size() + 2, 13), ' ');
        text += "  " + name + std::string(c->summary) + "\n";
    }
    text +=
        "\noptions:\n"
        "  --help       print this help and exit\n"
        "  --version    print the version and exit\n"
        "\nexit status:\n"
        "  0  success\n"
        "  1  the job failed (an unreadable file, a failed encode, lost output)\n"
        "  2  bad usage (an unknown command or option, a missing or malformed argument)\n";
    return text;
}

int dispatch(std::span<const Command* const> table, std::span<const std::string_view> args) {
    static constexpr Command kProgram{.name = "vantor3d"};
    const std::string_view first = args.front();
    // These words are compared before the table is searched, so a row with one of these names
    // would not be reached.
    if (first == "--help" || first == "-h" || first == "help") {
        (void)standard_output::write(programHelp(table));
        return finishWith(kProgram, 0);
    }
    // VANTOR_VERSION must be a string literal, since it is joined to its neighbours at compile
    // time.
    if (first == "--version") {
        (void)standard_output::write("vantor3d " VANTOR_VERSION "\n");
        return finishWith(kProgram, 0);
    }
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const Command* c) { return c->name == first; });
    if (found == table.end()) {
        std::fprintf(stderr, "vantor3d: unknown command %s (try vantor3d --help)\n", quoted(first).c_str());
        return 2;
    }
    const Command& top = **found;
    const Command* leaf = &top;
    std::span<const std::string_view> rest = args.subspan(1);
    if (!top.actions.empty()) {
        if (rest.empty() || rest.front() == "--help" || rest.front() == "-h") {
            // A word is present here only if it asked for help, which succeeds; no word at all is
            // bad usage and returns 2.
            if (!rest.empty()) return printHelp(top, helpText(top, top));
            std::string names;
            for (const Command& a : top.actions) names += (names.empty() ? "" : " or ") + std::string(a.name);
            return Invocation(top, top).usageError("needs a command: " + names);
        }
        const auto action = std::find_if(top.actions.begin(), top.actions.end(),
                                         [&](const Command& a) { return a.name == rest.front(); });
        if (action == top.actions.end())
            return Invocation(top, top).usageError("unknown " + std::string(top.name) + " command " +
                                                   quoted(rest.front()));
        leaf = &*action;
        // Drops the action's word, so the parser sees only what follows it.
        rest = rest.subspan(1);
    }
    Invocation call(top, *leaf);
    switch (InvocationParser::parse(call, rest)) {
        case InvocationParser::Outcome::help:
            return printHelp(top, helpText(top, *leaf));
        case InvocationParser::Outcome::error:
            // parse has printed the message and written nothing to standard output, so no final
            // check is needed.
            return 2;
        case InvocationParser::Outcome::run:
            break;
    }
    // The row reached here must have a run function, as it is called directly.
    const int status = leaf->run(call);
    return finishWith(top, status);
}

}  // namespace vantor::cli
