#pragma once

#include <QWidget>

class QTimer;

// A small spinning wheel that tells the user something is being loaded.
// It turns only while it is visible.
class ProgressWheel : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressWheel(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    static constexpr int kSpokes = 12;

    QTimer *mTimer;
    int mStep = 0;
};
