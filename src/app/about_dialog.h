// CAboutDlg, the About box (dialog 100): no fields, an empty message map; its
// OK button ends it.
#pragma once

#include "ui/dialog.h"

namespace kova::app {

class CAboutDlg : public ui::Dialog {
 public:
  CAboutDlg();
};

}  // namespace kova::app
