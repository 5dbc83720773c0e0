// A transcript view over a read-only text edit: styled runs in the
// transcript's fonts, lines kept unwrapped.
#pragma once

#include <QFont>
#include <QTextEdit>

#include "transcript/TraceView.h"

class TextEditTraceView final : public TraceView {
public:
    explicit TextEditTraceView(QTextEdit* edit);

    QTextEdit* Edit() const { return fEdit; }
    // The four transcript fonts at 12 points, each with its fallback.
    static QFont FontFor(ETraceFont font);
    // No wrapping, read-only, the regular font.
    static void SetEditAttributes(QTextEdit* edit);

    int Length() const override;
    void Append(const STraceRun& run) override;
    void RemoveFront(int characters) override;
    void SetRuns(const std::vector<STraceRun>& runs) override;
    QString PlainText() const override;
    void SetPlainText(const QString& text) override;
    bool AtBottom() const override;
    void ScrollToEnd() override;

private:
    QTextEdit* fEdit;
};
