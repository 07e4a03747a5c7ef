/*
 * Draws the program's dial icon and shows the About dialog with that icon, the text
 * CAboutDlg::kText and an OK button.
 */
#include "app/qt/AboutWidget.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/CAboutDlg.h"

namespace tarvex {

QIcon TarvexIcon() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(235, 240, 245));
    painter.setPen(QPen(QColor(40, 60, 90), 4));
    painter.drawEllipse(4, 4, 56, 56);
    painter.setPen(QPen(QColor(40, 60, 90), 2));
    // Draws ten scale marks, one every 36 degrees. Each is a line from radius 19 to 24 drawn after
    // turning about the centre (32, 32). The save and restore keep each turn from adding to the
    // next.
    for (int mark = 0; mark < 10; ++mark) {
        painter.save();
        painter.translate(32, 32);
        painter.rotate(mark * 36);
        painter.drawLine(0, -24, 0, -19);
        painter.restore();
    }
    painter.setPen(QPen(QColor(200, 40, 30), 3));
    painter.drawLine(32, 32, 46, 20);
    painter.setBrush(QColor(40, 60, 90));
    painter.drawEllipse(29, 29, 6, 6);
    return QIcon(pixmap);
}

bool ExecAbout(CAboutDlg&, QWidget* parent) {
    QDialog about(parent);
    about.setWindowTitle("About Tarvex");
    // The labels, button and layouts belong to the dialog, which lives on the stack and deletes
    // them when the function returns.
    auto* icon = new QLabel(&about);
    icon->setPixmap(TarvexIcon().pixmap(64, 64));
    auto* text = new QLabel(CAboutDlg::kText, &about);
    text->setObjectName("version");
    auto* ok = new QPushButton("OK", &about);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &about, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(text);
    auto* layout = new QVBoxLayout(&about);
    layout->addLayout(row);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // Only OK accepts, so closing the window returns false.
    return about.exec() == QDialog::Accepted;
}

}  // namespace tarvex
