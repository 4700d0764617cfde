// The configuration dialog on the GTK backend with its port list's notes:
// the ports are listed once for all the rows the dialog puts in, and each
// row's second column holds its port's line.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/config_dialog.h"
#include "support/fake_shell_platform.h"
#include "ui/backend.h"
#include "gtk/gtk_backend.h"
#include "resources.h"
#include "support/fake_ops.h"
#include "serial/port_info.h"

namespace kova::gtkui {
namespace {

serial::PortInfo Port(const std::string& com, const std::string& device, const std::string& description) {
  serial::PortInfo p;
  p.comName = com;
  p.devicePath = device;
  p.description = description;
  return p;
}

// The real dialog; `script` runs once its window shows, with the number of
// listings made until OnInitDialog had put the rows in.
class ScriptedConfig : public app::CConfig {
 public:
  // The counter is kept by reference, so it must outlive the dialog, and a read of it sees
  // listings made after construction.
  ScriptedConfig(const int& listings, std::function<void(ScriptedConfig&, int)> script)
      : listings_(listings), script_(std::move(script)) {}
  // The count is taken right after the base class returns, before control goes back to the main
  // loop. The script is queued as an idle source so that it runs from that loop, not inside the
  // dialog's own initialisation. The source holds a bare pointer to this object, which must still
  // exist when it fires.
  bool OnInitDialog() override {
    const bool result = CConfig::OnInitDialog();
    atInit_ = listings_;
    g_idle_add([](gpointer self) -> gboolean {
      auto* d = static_cast<ScriptedConfig*>(self);
      if (d->WaitMapped()) {
        d->script_(*d, d->atInit_);
      } else {
        ADD_FAILURE() << "the configuration dialog did not show";
      }
      // Reached on the failure path too, so a window that never shows ends the modal loop instead
      // of hanging the test.
      d->EndDialog(res::IDCANCEL);
      return G_SOURCE_REMOVE;
    }, this);
    return result;
  }

  // The rows' second column (the GtkComboBoxText's id column).
  std::vector<std::string> Descriptions() {
    GtkComboBox* combo = GTK_COMBO_BOX(ControlWidget(*GetWindow(), res::IDC_COMBO));
    GtkTreeModel* model = gtk_combo_box_get_model(combo);
    std::vector<std::string> lines;
    GtkTreeIter row;
    for (bool more = gtk_tree_model_get_iter_first(model, &row) != FALSE; more;
         more = gtk_tree_model_iter_next(model, &row) != FALSE) {
      gchar* id = nullptr;
      // The model hands back a newly allocated copy of the string, which is why each pass frees
      // it. A null id becomes an empty line, keeping one entry per row.
      gtk_tree_model_get(model, &row, 1, &id, -1);
      lines.emplace_back(id != nullptr ? id : "");
      g_free(id);
    }
    return lines;
  }

 private:
  // Called from inside an idle callback, so it must turn the main context itself for the window to
  // get mapped. Iterations don't block, which lets the 10 second limit be checked about every
  // millisecond.
  bool WaitMapped() {
    GtkWidget* top = static_cast<GtkWidget*>(GetWindow()->Native());
    const gint64 until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!gtk_widget_get_mapped(top)) {
      if (g_get_monotonic_time() > until) return false;
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    return true;
  }
  const int& listings_;
  std::function<void(ScriptedConfig&, int)> script_;
  int atInit_ = -1;
};

class GtkConfigDialog : public ::testing::Test {
 protected:
  // A failed init is only recorded here; each test then fails in SetUp with a hint instead of GTK
  // ending the process.
  static void SetUpTestSuite() { displayOpened_ = gtk_init_check(nullptr, nullptr); }
  void SetUp() override {
    ASSERT_TRUE(displayOpened_) << "no display: run through scripts/with-display.sh";
    ui::InstallBackend(&GtkBackend());
    // The source captures the fixture, so TearDown has to replace it before the fixture is
    // destroyed.
    serial::SetPortListSourceForTests([this] {
      ++listings_;
      return ports_;
    });
  }
  void TearDown() override {
    serial::SetPortListSourceForTests({});
    ui::InstallBackend(nullptr);
  }

  app::ScopedFakeShellPlatform platform_;
  serial::ScopedFakeOps serial_;
  std::vector<serial::PortInfo> ports_;
  int listings_ = 0;

 private:
  static inline bool displayOpened_ = false;
};

TEST_F(GtkConfigDialog, ThePortsAreListedOnceForAllTheRows) {
  platform_->ports = {"COM1", "COM3", "COM7", "COM33"};
  ports_ = {Port("COM1", "/dev/ttyS0", ""), Port("COM3", "/dev/ttyS2", ""),
            Port("COM7", "/dev/ttyS6", "16550A UART"),
            Port("COM33", "/dev/ttyUSB0", "FT232R USB UART"),
            Port("COM40", "/dev/ttyUSB7", "CP2102 USB to UART")};
  // Index 3 is COM33; its problem text is expected in square brackets at the end of that row's
  // line.
  ports_[3].problem = {serial::OpenProblemKind::kInUse, "in use by another program (picocom, pid 42)"};
  bool ran = false;
  ScriptedConfig dialog(listings_, [&](ScriptedConfig& d, int atInit) {
    ran = true;
    // Zero here and one below place the single listing after OnInitDialog but before the script
    // runs.
    EXPECT_EQ(atInit, 0) << "nothing listed while the rows go in";
    EXPECT_EQ(listings_, 1) << "one listing for the four rows";
    EXPECT_EQ(d.Descriptions(),
              (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS6  16550A UART",
                                        "/dev/ttyUSB0  FT232R USB UART  [in use by another program (picocom, pid 42)]"}));
    // A row put in once the window shows is described alone.
    EXPECT_EQ(d.GetWindow()->ComboInsertString(res::IDC_COMBO, 4, "COM40"), 4);
    EXPECT_EQ(listings_, 2);
    EXPECT_EQ(d.Descriptions().back(), "/dev/ttyUSB7  CP2102 USB to UART");
    // COM40 went in at index 4, so index 3 is still COM33.
    d.GetWindow()->ComboSetCurSel(res::IDC_COMBO, 3);
    EXPECT_EQ(d.GetWindow()->GetText(res::IDC_COMBO, 20), "COM33") << "the field holds the name only";
  });
  EXPECT_EQ(dialog.DoModal(), res::IDCANCEL);
  // Guards against the dialog closing with IDCANCEL without the script's checks having run.
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace kova::gtkui
