// completion bash: the shell completion script, made from the same table as the help.

#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorApp/Commands/StandardOutput.h"

namespace vantor {

namespace {

int runCompletion(const cli::Invocation& call) {
    if (call.arguments().front() != "bash") return call.usageError("only bash completion is made");
    if (!standard_output::write(cli::bashCompletion(commandTable())))
        return call.failure(standard_output::lastError());
    return 0;
}

}  // namespace

constinit const cli::Command kCompletionCommand{
    .name = "completion",
    .summary = "print the shell completion script for vantor3d (bash)",
    .arguments = "SHELL",
    .minArguments = 1,
    .maxArguments = 1,
    .example = "vantor3d completion bash > ~/.local/share/bash-completion/completions/vantor3d",
    .run = runCompletion,
};

}  // namespace vantor
