// The About box: the framework's defaults do everything (OK ends it).
#include "app/about_dialog.h"

#include "resources.h"

namespace kova::app {

CAboutDlg::CAboutDlg() : ui::Dialog(res::IDD_ABOUTBOX) {}

}  // namespace kova::app
