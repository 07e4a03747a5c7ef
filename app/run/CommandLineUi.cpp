/*
 * Answers the program's operator requests from values fixed on the command line, writing each
 * request and its answer to the log stream instead of showing it. A request those values cannot
 * answer is logged, passed to Refuse, and answered with No, nothing or false. The caller can then
 * stop the run and report Unanswered().
 */
#include "app/run/CommandLineUi.h"

#include "admin/CFailureCodeDlg.h"

namespace tarvex {
namespace {

// Newlines become spaces so each message or refused question stays on one log line.
std::string OneLine(std::string text) {
    for (auto& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

// Only the first refusal is kept, so Unanswered() names what stopped the run first.
void CommandLineUi::Refuse(const std::string& question) {
    if (unanswered_.empty()) {
        unanswered_ = OneLine(question);
    }
}

MessageAnswer CommandLineUi::Message(const OperatorMessage& message) {
    const std::string title = message.title.empty() ? "Tarvex" : message.title;
    log_ << title << ": " << OneLine(message.text);
    // Any message other than a yes/no question needs no decision and is answered Ok.
    if (message.buttons != MessageButtons::YesNo) {
        log_ << std::endl;
        return MessageAnswer::Ok;
    }
    if (!answer_) {
        log_ << " -> no answer given (--yes or --no)" << std::endl;
        Refuse(message.text);
        return MessageAnswer::No;
    }
    log_ << " -> " << (*answer_ ? "Yes" : "No") << std::endl;
    return *answer_ ? MessageAnswer::Yes : MessageAnswer::No;
}

std::optional<std::string> CommandLineUi::AskText(const std::string& title,
                                                  const std::string& prompt, const std::string&) {
    log_ << title << ": " << OneLine(prompt);
    // Only a request titled exactly "Demand Reading" takes --demand-reading; any other text
    // question is refused.
    if (title == "Demand Reading" && demandReading_) {
        log_ << " -> " << *demandReading_ << std::endl;
        return demandReading_;
    }
    log_ << " -> no answer given" << (title == "Demand Reading" ? " (--demand-reading)" : "")
         << std::endl;
    Refuse(prompt);
    return std::nullopt;
}

std::optional<std::string> CommandLineUi::ChooseFile(const std::string& title, const std::string&,
                                                     bool) {
    log_ << title << ": no file can be chosen here" << std::endl;
    Refuse(title);
    return std::nullopt;
}

bool CommandLineUi::OpenDocument(const std::string& path) {
    log_ << "Document: " << path << std::endl;
    return false;
}

// A dialog has no window here: the Failure Code dialog takes --failure-code;
// any other is cancelled.
bool CommandLineUi::RunDialog(DialogLogic& dialog) {
    if (auto* failure = dynamic_cast<CFailureCodeDlg*>(&dialog)) {
        if (!failureCode_) {
            log_ << dialog.Kind() << ": no answer given (--failure-code)" << std::endl;
            Refuse(dialog.Kind());
            return false;
        }
        // The code goes through the dialog's own OnInitDialog and OnOK, and chosenCode is logged
        // only when OnOK accepts it.
        failure->OnInitDialog();
        failure->code = *failureCode_;
        const bool chosen = failure->OnOK();
        log_ << dialog.Kind() << ": " << (chosen ? failure->chosenCode : "refused") << std::endl;
        return chosen;
    }
    log_ << dialog.Kind() << ": cancelled (no window)" << std::endl;
    return false;
}

}  // namespace tarvex
