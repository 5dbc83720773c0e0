// The slim window progress bar: a determinate bar drawn from one-point
// column images ("mainProg1" filled; "mainProg0", "mainProgInact0" or
// "mainProgWhite0" empty, by its look), which falls back to the platform's
// own busy animation while indeterminate. Only a change asks for a redraw.
#pragma once

#include <QProgressBar>

class NProgressMain : public QProgressBar {
    Q_OBJECT
public:
    explicit NProgressMain(QWidget* parent = nullptr);

    // A percentage, 0 to 100; the platform's own value stays as it is.
    void setDoubleValue(double percent);
    // 0 normal, 1 inactive, 2 white; any other draws like 0.
    void SetType(int type);
    void setIndeterminate(bool indeterminate);
    bool IsIndeterminate() const { return iIndeterminate; }
    // Animates only while indeterminate.
    void startAnimation();
    void stopAnimation();
    bool IsAnimating() const { return iIndeterminate && minimum() == 0 && maximum() == 0; }
    void setVisible(bool visible) override;

    double Fraction() const { return iValue; }
    int Type() const { return iType; }
    bool Hidden() const { return iHidden; }
    // How often a change asked for a redraw (for its owner's checks).
    int RedrawRequests() const { return iRedraws; }

    QSize sizeHint() const override { return QSize(160, 10); }
    QSize minimumSizeHint() const override { return QSize(20, 6); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Redraw();

    double iValue = 0;
    bool iHidden = false;
    int iType = 0;
    bool iIndeterminate = false;
    int iRedraws = 0;
};
