// Bash completion made from the command table, so it knows every command, action and option the
// help lists and cannot drift from them. Installed as share/bash-completion/completions/vantor3d.

#include <string>

#include "Vantor3D/VantorApp/Commands/CommandLine.h"

namespace vantor::cli {

namespace {

// The list becomes the word list of `compgen -W`, so names are parted by single spaces. Starting
// from --help means a command without options still offers one word: bridge's send gives "--help
// --seconds".
std::string words(const Command& command) {
    std::string list = "--help";
    for (const Option& o : command.options) list += " " + std::string(o.name);
    return list;
}

// Same shape as words(), but for a command's actions; bridge gives "--help host browse send".
std::string actionNames(const Command& command) {
    std::string list = "--help";
    for (const Command& a : command.actions) list += " " + std::string(a.name);
    return list;
}

// Shell-safe because every name in the table is a plain word or a double-dash option.
std::string caseArm(std::string_view pattern, const std::string& body, int indent) {
    // Indentation only makes the generated script readable: 8 columns for a command's arm, 16 for
    // an action's arm nested within it.
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    return pad + std::string(pattern) + ") " + body + " ;;\n";
}

}  // namespace

// Builds the script from the inside out: first the words for position 1, then one case arm per
// command, then the fixed frame around both. Names are copied in unescaped, so a new table name
// must stay a plain word.
std::string bashCompletion(std::span<const Command* const> table) {
    std::string top = "--help --version";
    for (const Command* c : table) top += " " + std::string(c->name);

    std::string arms;
    for (const Command* c : table) {
        // Without actions the first word alone settles the options, so the arm just sets opts and
        // the shared tail of the script does the completing.
        if (c->actions.empty()) {
            arms += caseArm(c->name, "opts=\"" + words(*c) + "\"", 8);
            continue;
        }
        // With actions, the second word is completed from the action names and the function
        // returns early; from the third word on, the inner case picks opts by the action already
        // typed.
        std::string inner;
        for (const Command& a : c->actions) inner += caseArm(a.name, "opts=\"" + words(a) + "\"", 16);
        arms += "        " + std::string(c->name) +
                ")\n"
                "            if (( COMP_CWORD == 2 )); then\n"
                "                COMPREPLY=($(compgen -W \"" +
                actionNames(*c) +
                "\" -- \"$cur\"))\n"
                "                return\n"
                "            fi\n"
                "            case ${COMP_WORDS[2]} in\n" +
                inner + "            esac ;;\n";
    }

    // An unknown command matches no arm and leaves opts empty, so a dash then completes to
    // nothing, while any other word still completes to file names.
    return "# bash completion for vantor3d, made from its command table (vantor3d completion bash)\n"
           "_vantor3d() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} opts=\"\"\n"
           "    if (( COMP_CWORD == 1 )); then\n"
           "        COMPREPLY=($(compgen -W \"" +
           top +
           "\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    case ${COMP_WORDS[1]} in\n" +
           arms +
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -o filenames -F _vantor3d vantor3d\n";
}

}  // namespace vantor::cli
