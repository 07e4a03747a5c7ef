#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "platform/Ui.h"

namespace tarvex {

// The operator of a run without a window: every message goes to standard error
// with its title, yes/no questions take the answer given on the command line,
// the demand reading dialog takes the reading given, the Failure Code dialog the
// code given. A question without an answer is never waited for: it is refused
// and named, and the run ends.
class CommandLineUi : public Ui {
  public:
    CommandLineUi(std::ostream& log, std::optional<bool> answer,
                  std::optional<std::string> demandReading,
                  std::optional<std::string> failureCode = std::nullopt)
        : log_(log),
          answer_(answer),
          demandReading_(std::move(demandReading)),
          failureCode_(std::move(failureCode)) {}

    MessageAnswer Message(const OperatorMessage& message) override;
    std::optional<std::string> AskText(const std::string& title, const std::string& prompt,
                                       const std::string& initial) override;
    std::optional<std::string> ChooseFile(const std::string& title, const std::string& filter,
                                          bool save) override;
    bool OpenDocument(const std::string& path) override;
    bool RunDialog(DialogLogic& dialog) override;

    // The first question that had no answer, or "".
    const std::string& Unanswered() const { return unanswered_; }

  private:
    void Refuse(const std::string& question);

    std::ostream& log_;
    std::optional<bool> answer_;
    std::optional<std::string> demandReading_;
    std::optional<std::string> failureCode_;
    std::string unanswered_;
};

}  // namespace tarvex
