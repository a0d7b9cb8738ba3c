#pragma once

#include <QString>
#include <QWidget>

class QImage;

// Shows one of the application's pictures as its backdrop, scaled to fit, and keeps the picture's
// name so that what it shows can be asked. A picture that could not be loaded leaves the canvas
// empty but still named.
class PictureCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit PictureCanvas(QWidget *parent = nullptr);

    void setBackdrop(const QImage *picture, const QString &name);
    const QImage *backdrop() const { return m_picture; }
    QString backdropName() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QImage *m_picture = nullptr;
    QString m_name;
};
