#pragma once

#include <QDialog>

class QWidget;

namespace tarvex {

// Shows the window of a dialog's logic modally; true when it closed with OK.
template <class Window, class Logic>
bool ExecModal(Logic& logic, QWidget* parent) {
    Window window(logic, parent);
    return window.exec() == QDialog::Accepted;
}

}  // namespace tarvex
