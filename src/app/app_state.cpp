// The application shell's process-wide state.
#include "app/app_state.h"

namespace kova::app {

AppState& App() {
  static AppState state;
  return state;
}

void ResetAppStateForTests() { App() = AppState{}; }

}  // namespace kova::app
