// The application shell's process-wide state.
#include "app/app_state.h"

#include "app/monitor_state.h"
#include "app/settings.h"

namespace kova::app {

AppState& App() {
  static AppState state;
  return state;
}

void ResetAppStateForTests() {
  ResetMonitorForTests();
  App() = AppState{};
  ResetSettingsForTests();  // read from the directory above
}

}  // namespace kova::app
