/*
 * Caps line edits at kLongestText characters the first time each is shown: longer starting text is
 * trimmed, and after each user edit any excess is cut and Message() appears as a tooltip just
 * below the field.
 */
#include "app/qt/TextFieldLimits.h"

#include <QEvent>
#include <QLineEdit>
#include <QToolTip>
#include <algorithm>

namespace tarvex {

QString TextFieldLimits::Message() {
    return QString("This field holds at most %1 characters: the rest was left out.")
        .arg(kLongestText);
}

bool TextFieldLimits::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show) {
        return false;
    }
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // The property marks a field already handled, so a field shown again gets no second textEdited
    // connection.
    if (edit == nullptr || edit->property("tarvexTextLimit").isValid()) {
        return false;
    }
    edit->setProperty("tarvexTextLimit", kLongestText);
    if (edit->text().size() > kLongestText) {
        edit->setText(edit->text().left(kLongestText));
    }
    // Checked after the edit rather than by the field's own maximum, which cuts
    // a paste short without a word.
    connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        if (text.size() <= kLongestText) {
            return;
        }
        // The cursor is clamped because it may sit past the cut, e.g. at 300 after a long paste
        // when only 255 characters remain.
        const int cursor = std::min<int>(edit->cursorPosition(), kLongestText);
        edit->setText(text.left(kLongestText));
        edit->setCursorPosition(cursor);
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), Message(), edit);
    });
    return false;
}

}  // namespace tarvex
