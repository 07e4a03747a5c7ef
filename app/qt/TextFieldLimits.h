#pragma once

#include <QObject>

#include "db/SqlText.h"

namespace tarvex {

// Every text field of the program holds what its column holds (a text column
// keeps 255 characters): a field shown anywhere gets the limit, and typing or
// pasting past it keeps the first 255 characters and says so beside the field.
class TextFieldLimits : public QObject {
  public:
    static constexpr int kLongestText = kTextColumnLength;
    static QString Message();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tarvex
