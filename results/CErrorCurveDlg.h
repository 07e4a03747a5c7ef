#pragma once

#include <functional>
#include <utility>

#include "platform/Ui.h"
#include "results/ErrorCurve.h"

namespace tarvex {

// "Error Curve": the meter's error curve, kept up to date while a run goes on
// underneath. `source` makes the curve from what the screen shows now.
class CErrorCurveDlg : public DialogLogic {
  public:
    explicit CErrorCurveDlg(std::function<ErrorCurve()> source)
        : source_(std::move(source)), curve(source_()) {}
    const char* Kind() const override { return "Error Curve"; }

    // Takes the screen's curve again; true when it changed.
    bool Refresh() {
        auto now = source_();
        if (now == curve) {
            return false;
        }
        curve = std::move(now);
        return true;
    }

  private:
    std::function<ErrorCurve()> source_;

  public:
    ErrorCurve curve;
};

}  // namespace tarvex
