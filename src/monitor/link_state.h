// The state of the monitored port as the person sees it.
#pragma once

namespace kova::monitor {

// NotOpen: never opened (it failed at start); Open: opened and answering
// status queries; Lost: a status query or a write failed, nothing is being
// done about it; Reconnecting: closed and being opened again.
enum class LinkState { NotOpen, Open, Lost, Reconnecting };

}  // namespace kova::monitor
