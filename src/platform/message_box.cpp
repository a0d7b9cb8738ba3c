/*
 * Queues the creation of a plain-text message box on the application object, so the caller returns
 * at once; open() shows it without waiting, and the box deletes itself when closed.
 */
#include "message_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

void postMessageBox(const QString &text, QWidget *parent)
{
    // The QPointer turns null if the parent is destroyed before the queued call runs; hadParent
    // separates that case from a box requested without a parent.
    QPointer<QWidget> owner(parent);
    const bool hadParent = parent != nullptr;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [text, owner, hadParent] {
            // A window that closed meanwhile takes its box with it.
            if (hadParent && !owner)
                return;
            auto *box = new QMessageBox(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok,
                                        owner.data());
            box->setTextFormat(Qt::PlainText);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        },
        Qt::QueuedConnection);
}
