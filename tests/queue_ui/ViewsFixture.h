// One offscreen application for the view tests, fixed fonts, a private
// temporary folder, and the screenshots written for a person to look at.
#pragma once

#include <QWidget>

#include <string>

namespace viewstest {

void SaveScreenshot(QWidget& widget, const char* name);

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

}  // namespace viewstest
