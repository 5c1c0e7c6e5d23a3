/*
 * Builds the sheet's view tree from the director's current state and routes taps back to it.
 * body() stacks the microphone button, the transcript block when there is one, the quick commands
 * and the status line, then wraps them in a scroll view under a Done button. Command buttons go
 * through runQuickCommand(). The button callbacks capture this, so the sheet must outlive any view
 * whose buttons can still fire.
 */
#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelHandsFreeVoiceSheet.h"

#include <string>
#include <utility>
#include <vector>

#include "Platform/UI/Presentation.h"

namespace zentrel {

using namespace platform::ui;

ZentrelHandsFreeVoiceSheet::ZentrelHandsFreeVoiceSheet(ZentrelOfflineVoiceDirector& director,
                                                       CommandHandler onCommand)
    : director_(director), onCommand_(std::move(onCommand)) {}

// The command is issued before the sheet is dismissed. An empty dismiss is allowed and skipped,
// since calling an empty std::function would throw.
void ZentrelHandsFreeVoiceSheet::runQuickCommand(std::string_view phrase,
                                                 const std::function<void()>& dismiss) {
    director_.executePhrase(phrase, false, onCommand_);
    if (dismiss) dismiss();
}

View ZentrelHandsFreeVoiceSheet::body(std::function<void()> dismiss) {
    // Read once, so the symbol, its colour and the label agree within one build.
    const bool listening = director_.isListening();
    const Frame fullWidth{.maxWidth = kInfinity};
    std::vector<View> items;
    items.push_back(
        std::move(
            button([this] { director_.startListening(); },
                   vstack({symbol(listening ? "waveform.circle.fill" : "mic.circle.fill")
                               .font(Font::system(64))
                               .foregroundColor(listening ? Color::mint() : Color::cyan())
                               .tag("voice.micSymbol"),
                           text(listening ? "Listening Offline... Tap to Stop" : "Tap to Speak Hands-Free")
                               .font(Font::system(TextStyle::headline))
                               .lineLimit(1)
                               .tag("voice.micText")},
                          10)
                       .frame(fullWidth)
                       .padding({.top = 20, .bottom = 20})
                       .background(roundedRectangle(18).fill(Color::cyan().opacity(0.12f)))))
            .tag("voice.mic"));
    // The reply is nested inside this check, so it is shown only together with a transcript, even
    // if the director holds a reply.
    if (!director_.liveTranscript().empty()) {
        std::vector<View> lines;
        lines.push_back(text("You said: \"" + director_.liveTranscript() + "\"")
                            .font(Font::system(TextStyle::subheadline).weighted(FontWeight::semibold))
                            .tag("voice.transcript"));
        if (!director_.lastReply().empty()) {
            lines.push_back(text(director_.lastReply())
                                .font(Font::system(TextStyle::caption))
                                .foregroundColor(Color::mint())
                                .lineLimit(3)
                                .tag("voice.reply"));
        }
        items.push_back(
            vstack(std::move(lines), 6, HorizontalAlignment::leading)
                .frame(Frame{.maxWidth = kInfinity,
                             .alignment = {HorizontalAlignment::leading, VerticalAlignment::center}})
                .padding(12)
                .background(roundedRectangle(12).fill(Color::secondary().opacity(0.12f)))
                .tag("voice.transcriptBlock"));
    }
    std::vector<View> commands;
    for (std::string_view phrase : director_.domain().quickCommands()) {
        // The callback runs after this loop has ended, so it captures its own copy of the phrase.
        // The string also completes the tag, for example "voice.command.Go dark", which stays
        // unique because a domain's phrases differ.
        std::string p(phrase);
        // dismiss is captured by value, because body()'s parameter is gone by the time the button
        // is tapped.
        commands.push_back(
            std::move(button([this, p, dismiss] { runQuickCommand(p, dismiss); },
                             text(p)
                                 .font(Font::system(TextStyle::caption).weighted(FontWeight::semibold))
                                 .lineLimit(1)
                                 .frame(fullWidth)
                                 .padding(EdgeInsets::symmetric(8, 10))
                                 .background(roundedRectangle(12).fill(Color::cyan().opacity(0.16f)))))
                .tag("voice.command." + p));
    }
    items.push_back(vstack({text("Quick Offline Voice Commands")
                                .font(Font::system(TextStyle::caption).bold())
                                .foregroundColor(Color::secondary()),
                            grid(2, 10, 10, std::move(commands))},
                           10, HorizontalAlignment::leading));
    // Added without a condition, so the status line stays at the bottom whether or not there is a
    // transcript.
    items.push_back(text(director_.statusNote())
                        .font(Font::system(TextStyle::caption2))
                        .foregroundColor(Color::secondary())
                        .tag("voice.status"));
    // items is moved from here, so every section must be appended before this line. Passing the
    // member scroll_ keeps the scroll position when the tree is rebuilt.
    View content = scrollView(vstack(std::move(items), 18).padding(16).frame(fullWidth), scroll_);
    return navigationStack("Hands-Free Voice",
                           {{"Done", ToolbarPlacement::confirmationAction,
                             [this, dismiss] {
                                 // Listening is stopped before dismiss runs, and also when no
                                 // dismiss was given.
                                 director_.stopListening();
                                 if (dismiss) dismiss();
                             }}},
                           std::move(content));
}

}  // namespace zentrel
