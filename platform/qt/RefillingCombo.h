#pragma once

#include <QComboBox>
#include <QSignalBlocker>
#include <functional>
#include <string>
#include <vector>

namespace tarvex {

// A drop-down whose entries are read afresh each time its list opens (from the
// dialog's logic), keeping the text shown.
class RefillingCombo : public QComboBox {
  public:
    RefillingCombo(std::function<std::vector<std::string>()> refill, QWidget* parent)
        : QComboBox(parent), refill_(std::move(refill)) {}

    void showPopup() override {
        {
            const QSignalBlocker block(this);
            const QString text = currentText();
            clear();
            for (const auto& entry : refill_()) {
                addItem(QString::fromStdString(entry));
            }
            if (isEditable()) {
                setCurrentText(text);
            } else {
                setCurrentIndex(findText(text));
            }
        }
        QComboBox::showPopup();
    }

  private:
    std::function<std::vector<std::string>()> refill_;
};

}  // namespace tarvex
