// A horizontal fill gauge with an optional critical mark and a ruler of tick
// marks and numbers. The swatch style fills a rectangle (red at or above the
// critical level); the image style draws a row of column images ("LIg" below
// the critical level, "LIy" at or above it, "LIs" for the empty part) with a
// numbered or a critical ruler. Only SetValue asks for a redraw.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "controls/logic/LevelGauge.h"

class NProgress : public QWidget {
    Q_OBJECT
public:
    explicit NProgress(QWidget* parent = nullptr);

    // Percentages.
    void SetValue(float percent);
    void SetCritical(float percent);
    void SetBackground(float grey) { iBackground = grey; }
    void SetValueRulerType(int type) { iValueRuler = type; }
    void SetAutoColor(bool on) { iAutoColor = on; }
    void SetShowCritical(bool on) { iShowCritical = on; }
    void SetRulerValueMin(float minimum, float step);
    void SetLabelMin(const QString& minimum, const QString& maximum, const QString& critical);
    // True loads the three column images (once); false lets them go.
    void SetLIStyle(bool on);

    float Value() const { return iValue; }
    float Critical() const { return iCritical; }
    levelgauge::SLevels Levels() const { return iValues; }
    bool AtOrAboveCritical() const { return levelgauge::AtOrAboveCritical(iValues); }
    bool LIStyle() const { return iLIStyle; }
    bool ShowsCritical() const { return iShowCritical; }
    int ValueRulerType() const { return iValueRuler; }
    float RulerMinimum() const { return iMinRulerVal; }
    float RulerStep() const { return iStepRulerVal; }
    bool ImagesLoaded() const { return !iLIg.isNull() && !iLIr.isNull() && !iLIs.isNull(); }

    QSize sizeHint() const override { return QSize(300, 34); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawSwatch(class QPainter& painter, const QRectF& bounds);
    void DrawImages(QPainter& painter, const QRectF& bounds);
    void DrawNRuler(QPainter& painter, const QRectF& bounds);
    void DrawCriticalRuler(QPainter& painter, const QRectF& bounds);

    float iValue = 0;
    float iCritical = 0;
    float iHue = 0, iSaturation = 0, iBrightness = 0, iAlpha = 1;
    bool iAutoColor = false;
    bool iLIStyle = false;
    bool iShowCritical = false;
    int iValueRuler = 1;
    float iBackground = 0.8f;
    float iMinRulerVal = 0;
    float iStepRulerVal = 0;
    levelgauge::SLevels iValues;
    QImage iLIg, iLIr, iLIs;
    QString iMinLabel, iCriticalLabel, iMaxLabel;
};
