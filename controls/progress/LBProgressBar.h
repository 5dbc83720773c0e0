// A determinate progress bar that draws itself: a rounded grey track with a
// rounded, vertically shaded bar. It never animates; indeterminate mode only
// switches the bar to its second pair of colours.
#pragma once

#include <QColor>
#include <QWidget>

#include "controls/progress/ProgressGeometry.h"

class LBProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit LBProgressBar(QWidget* parent = nullptr);

    double doubleValue() const { return fValue; }
    void setDoubleValue(double value);
    double minValue() const { return fMinimum; }
    double maxValue() const { return fMaximum; }
    void setMinValue(double value);
    void setMaxValue(double value);
    bool isIndeterminate() const { return fIndeterminate; }
    // Switching to determinate resets the value to 0; setting the mode the
    // bar already has changes nothing.
    void setIndeterminate(bool on);
    // Kept for callers; the bar has no animation to start.
    void startAnimation() {}
    void stopAnimation() {}

    int iRadius() const { return fRadius; }
    void setIRadius(int radius);
    QColor iBarColor() const { return fBarColor; }
    void setIBarColor(const QColor& color);
    // A pair set while its mode is current shows at the next mode switch.
    QColor iColorA1() const { return fColorA1; }
    QColor iColorA2() const { return fColorA2; }
    void setIColorA1(const QColor& color) { fColorA1 = color; }
    void setIColorA2(const QColor& color) { fColorA2 = color; }
    QColor iColorAnim1() const { return fColorAnim1; }
    QColor iColorAnim2() const { return fColorAnim2; }
    void setIColorAnim1(const QColor& color) { fColorAnim1 = color; }
    void setIColorAnim2(const QColor& color) { fColorAnim2 = color; }
    bool iAnimate() const { return fAnimate; }
    void setIAnimate(bool on) { fAnimate = on; }
    // The pair the bar draws with now.
    QColor currentColor1() const { return fColor1; }
    QColor currentColor2() const { return fColor2; }

    // Copies what a row's bar takes from the template bar.
    void CopySettingsFrom(const LBProgressBar& other);

    QSize sizeHint() const override { return QSize(160, 20); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fValue = 0;
    double fMinimum = 0;
    double fMaximum = 100;
    bool fIndeterminate = false;
    int fRadius = progressbar::kDefaultRadius;
    QColor fBarColor;
    QColor fColorA1;
    QColor fColorA2;
    QColor fColorAnim1;
    QColor fColorAnim2;
    QColor fColor1;
    QColor fColor2;
    bool fAnimate = false;
};
