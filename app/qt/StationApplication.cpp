/*
 * Routes every Qt event through QApplication's dispatch and turns a standard exception thrown by a
 * handler into a Stop message to the operator instead of ending the program.
 */
#include "app/qt/StationApplication.h"

#include <exception>
#include <string>

#include "platform/OperatorMessage.h"

namespace tarvex {

bool StationApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowMessage(OperatorMessage{std::string("This could not be done: ") + e.what() +
                                        "\nNothing on the screen was lost.",
                                    "", MessageButtons::Ok, MessageIcon::Stop});
    }
    // Reached only after a caught exception, so that event counts as not handled.
    return false;
}

}  // namespace tarvex
