// The generated bash completion, loaded into a real bash and asked what it offers.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// The words the completion offers for `line` (the word being completed is the last one).
std::string complete(const std::string& line) {
    const std::string script =
        "source <('" VANTOR3D_PATH "' completion bash) && COMP_WORDS=(" + line +
        ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _vantor3d && echo \"${COMPREPLY[*]}\"";
    FILE* pipe = ::popen(("bash -c 'eval \"$(cat)\"' <<'EOF'\n" + script + "\nEOF").c_str(), "r");
    std::string out;
    char chunk[1024];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    ::pclose(pipe);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(BashCompletionTest, OffersCommandsActionsAndOptionsFromTheTable) {
    struct Case {
        const char* line;
        const char* expected;
    } const cases[] = {
        {"vantor3d da", "daily"},
        {"vantor3d --v", "--version"},
        {"vantor3d share ''", "--help encode decode"},
        {"vantor3d share de", "decode"},
        {"vantor3d daily --", "--help --date --app"},
        {"vantor3d foley render --o", "--out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(complete(c.line), c.expected);
    }
}

}  // namespace
