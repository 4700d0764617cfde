// Headless backend of the dialog layer (tests; no window system).
#include "ui/headless.h"

#include <algorithm>
#include <variant>
#include <utility>

namespace kova::ui::headless {
namespace {

bool IsButton(res::ControlKind k) {
  return k == res::ControlKind::DefPushButton || k == res::ControlKind::PushButton ||
         k == res::ControlKind::CheckBox;
}

bool IsCombo(res::ControlKind k) {
  return k == res::ControlKind::ComboBox || k == res::ControlKind::DropList;
}

}  // namespace

// A drawing surface that records into its window; counts as open until destroyed.
class RecordingSurface final : public Surface {
 public:
  RecordingSurface(HeadlessWindow& w, bool painting) : w_(w), painting_(painting) {
    ++w_.openSurfaces_;
  }
  ~RecordingSurface() override {
    Op(DrawOp::Release);
    --w_.openSurfaces_;
  }
  RecordingSurface(const RecordingSurface&) = delete;
  RecordingSurface& operator=(const RecordingSurface&) = delete;

  void SelectPen(const Pen& pen) override {
    DrawOp op = Make(DrawOp::SelectPen);
    op.pen = pen;
    w_.drawOps_.push_back(op);
  }
  void MoveTo(int x, int y) override { Op(DrawOp::MoveTo, x, y); }
  void LineTo(int x, int y) override { Op(DrawOp::LineTo, x, y); }
  void DrawIcon(int x, int y, int iconId) override {
    DrawOp op = Make(DrawOp::DrawIcon);
    op.x = x;
    op.y = y;
    op.iconId = iconId;
    w_.drawOps_.push_back(op);
  }
  bool painting() const { return painting_; }

 private:
  DrawOp Make(DrawOp::Kind k) const {
    DrawOp op{};
    op.kind = k;
    op.painting = painting_;
    return op;
  }
  void Op(DrawOp::Kind k, int x = 0, int y = 0) {
    DrawOp op = Make(k);
    op.x = x;
    op.y = y;
    w_.drawOps_.push_back(op);
  }
  HeadlessWindow& w_;
  bool painting_;
};

HeadlessWindow::HeadlessWindow(HeadlessBackend& backend, Dialog& dialog,
                               const res::DialogSpec& spec, bool modeless)
    : backend_(backend),
      dialog_(dialog),
      templateId_(spec.id),
      hasSystemMenu_((spec.style & res::kSysMenu) != 0),
      clientRect_{0, 0, spec.cx * 2, spec.cy * 2},
      modeless_(modeless),
      layoutClient_(clientRect_),
      frame_{100, 100, 100 + spec.cx * 2, 100 + spec.cy * 2} {
  for (const res::ControlSpec& c : spec.controls) {
    ControlState s{};
    s.kind = c.kind;
    s.id = c.id;
    const bool named = c.kind == res::ControlKind::Icon || c.kind == res::ControlKind::Canvas ||
                       c.kind == res::ControlKind::List;
    s.text = named ? "" : c.text;
    s.readOnly = (c.style & res::kReadOnly) != 0 || c.kind == res::ControlKind::DropList;
    s.sorted = (c.style & res::kSort) != 0;
    s.style = c.style;
    s.layoutRect = Rect{c.x * 2, c.y * 2, (c.x + c.cx) * 2, (c.y + c.cy) * 2};
    s.rect = s.layoutRect;
    controls_.push_back(std::move(s));
  }
  if (hasSystemMenu_) menu_.push_back({false, kScClose, "&Close"});
  // A sizable window with a default size opens at it, its controls placed
  // for it (no OnSize: the dialog has not been initialised yet).
  if ((spec.style & res::kThickFrame) != 0 && spec.defaultCx > spec.cx && spec.defaultCy > spec.cy) {
    clientRect_ = Rect{0, 0, spec.defaultCx * 2, spec.defaultCy * 2};
    frame_.right = frame_.left + clientRect_.Width();
    frame_.bottom = frame_.top + clientRect_.Height();
    const int dx = clientRect_.Width() - layoutClient_.Width();
    const int dy = clientRect_.Height() - layoutClient_.Height();
    for (ControlState& c : controls_) c.rect = AnchoredRect(c.layoutRect, c.style, dx, dy);
  }
}

ControlState* HeadlessWindow::Find(int id) {
  for (ControlState& c : controls_) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

const ControlState* HeadlessWindow::Control(int id) const {
  for (const ControlState& c : controls_) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

void HeadlessWindow::Event(std::string text) { backend_.Record(std::move(text)); }

bool HeadlessWindow::HasControl(int id) { return Find(id) != nullptr; }

void HeadlessWindow::SetText(int id, std::string_view text) {
  if (ControlState* c = Find(id)) c->text = text;
}

std::string HeadlessWindow::GetText(int id, int bufferSize) {
  const ControlState* c = Find(id);
  if (c == nullptr || bufferSize <= 0) return {};
  return c->text.substr(0, static_cast<std::size_t>(bufferSize - 1));
}

std::string HeadlessWindow::Text(int id) const {
  const ControlState* c = Control(id);
  return c != nullptr ? c->text : std::string();
}

int HeadlessWindow::ComboAddString(int id, std::string_view text) {
  ControlState* c = Find(id);
  if (c == nullptr || !IsCombo(c->kind)) return -1;
  const int index = static_cast<int>(c->sorted ? SortedComboIndex(c->items, text)
                                                : c->items.size());
  c->items.insert(c->items.begin() + index, std::string(text));
  if (c->curSel >= index) ++c->curSel;
  return index;
}

int HeadlessWindow::ComboInsertString(int id, int index, std::string_view text) {
  ControlState* c = Find(id);
  if (c == nullptr || !IsCombo(c->kind)) return -1;
  const int count = static_cast<int>(c->items.size());
  if (index == -1) index = count;
  if (index < 0 || index > count) return -1;
  c->items.insert(c->items.begin() + index, std::string(text));
  if (c->curSel >= index) ++c->curSel;
  return index;
}

int HeadlessWindow::ComboGetCount(int id) {
  const ControlState* c = Find(id);
  return c != nullptr ? static_cast<int>(c->items.size()) : -1;
}

std::string HeadlessWindow::ComboGetItem(int id, int index) {
  const ControlState* c = Find(id);
  if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) return {};
  return c->items[static_cast<std::size_t>(index)];
}

int HeadlessWindow::ComboSetCurSel(int id, int index) {
  ControlState* c = Find(id);
  if (c == nullptr || !IsCombo(c->kind)) return -1;
  if (index < 0 || index >= static_cast<int>(c->items.size())) {
    c->curSel = -1;
    c->text.clear();
    return -1;
  }
  c->curSel = index;
  c->text = c->items[static_cast<std::size_t>(index)];
  return index;
}

int HeadlessWindow::ComboGetCurSel(int id) {
  const ControlState* c = Find(id);
  return c != nullptr ? c->curSel : -1;
}

int HeadlessWindow::ComboFindStringExact(int id, std::string_view text) {
  const ControlState* c = Find(id);
  if (c == nullptr) return -1;
  for (std::size_t i = 0; i < c->items.size(); ++i) {
    if (c->items[i] == text) return static_cast<int>(i);
  }
  return -1;
}

void HeadlessWindow::AppendSystemMenuSeparator() { menu_.push_back({true, 0, ""}); }

void HeadlessWindow::AppendSystemMenuItem(unsigned command, std::string_view text) {
  menu_.push_back({false, command, std::string(text)});
}

void HeadlessWindow::SetIcon(int iconId, bool big) {
  (big ? bigIcon_ : smallIcon_) = iconId;
  Event(std::string("SetIcon ") + std::to_string(iconId) + (big ? " big" : " small"));
}

bool HeadlessWindow::SetTimer(std::uintptr_t id, unsigned periodMs, TimerProc proc) {
  if (destroyed_ || proc == nullptr) return false;
  timers_[id] = Timer{periodMs, proc};
  Event("SetTimer " + std::to_string(id) + " " + std::to_string(periodMs));
  return true;
}

bool HeadlessWindow::KillTimer(std::uintptr_t id) {
  Event("KillTimer " + std::to_string(id));
  return timers_.erase(id) != 0;
}

unsigned HeadlessWindow::TimerPeriod(std::uintptr_t id) const {
  auto it = timers_.find(id);
  return it != timers_.end() ? it->second.periodMs : 0;
}

std::unique_ptr<Surface> HeadlessWindow::GetDC() {
  return std::make_unique<RecordingSurface>(*this, false);
}

std::unique_ptr<Surface> HeadlessWindow::BeginPaint() {
  return std::make_unique<RecordingSurface>(*this, true);
}

void HeadlessWindow::EraseIconBackground(Surface& surface) {
  DrawOp op{};
  op.kind = DrawOp::EraseIconBackground;
  auto* rs = dynamic_cast<RecordingSurface*>(&surface);
  op.painting = rs != nullptr && rs->painting();
  drawOps_.push_back(op);
}

std::vector<Line> HeadlessWindow::Lines() const {
  std::vector<Line> lines;
  Pen pen{};
  int x = 0, y = 0;
  for (const DrawOp& op : drawOps_) {
    switch (op.kind) {
      case DrawOp::SelectPen: pen = op.pen; break;
      case DrawOp::MoveTo: x = op.x; y = op.y; break;
      case DrawOp::LineTo:
        lines.push_back({pen.width, pen.colour, x, y, op.x, op.y});
        x = op.x;
        y = op.y;
        break;
      case DrawOp::Release: pen = Pen{}; x = 0; y = 0; break;
      default: break;
    }
  }
  return lines;
}

void HeadlessWindow::EndDialog(int code) {
  if (destroyed_) return;
  ended_ = true;
  endCode_ = code;
}

void HeadlessWindow::DefaultSysCommand(unsigned command, std::intptr_t) {
  defaultSysCommands_.push_back(command);
  if ((command & 0xFFF0u) == kScClose) dialog_.HandleCommand(res::IDCANCEL);
}

bool HeadlessWindow::Click(int id) {
  ControlState* c = Find(id);
  if (ended_ || destroyed_ || c == nullptr || !IsButton(c->kind) || !c->enabled) return false;
  if (c->kind == res::ControlKind::CheckBox) c->checked = !c->checked;
  dialog_.HandleCommand(id);
  return true;
}

bool HeadlessWindow::Type(int id, std::string_view text) {
  ControlState* c = Find(id);
  if (ended_ || destroyed_ || c == nullptr || c->readOnly) return false;
  if (c->kind != res::ControlKind::Edit && c->kind != res::ControlKind::ComboBox) return false;
  c->text = text;
  // Typing into a combo box's field leaves no item selected.
  if (c->kind == res::ControlKind::ComboBox) c->curSel = -1;
  return true;
}

bool HeadlessWindow::Select(int id, int index) {
  ControlState* c = Find(id);
  if (ended_ || destroyed_ || c == nullptr || !IsCombo(c->kind)) return false;
  if (ComboSetCurSel(id, index) != index || index < 0) return false;
  dialog_.HandleSelChange(id);
  return true;
}

bool HeadlessWindow::AddSysCommandKey(char letter, unsigned command) {
  if (letter < 'A' || letter > 'Z') return false;
  keys_[letter] = command;
  return true;
}

bool HeadlessWindow::PressCtrl(char letter) {
  auto it = keys_.find(letter);
  if (ended_ || destroyed_ || it == keys_.end()) return false;
  dialog_.HandleSysCommand(it->second, 0);
  return true;
}

bool HeadlessWindow::Resize(int width, int height) {
  if (ended_ || destroyed_) return false;
  width = std::max(width, layoutClient_.Width());
  height = std::max(height, layoutClient_.Height());
  clientRect_ = Rect{0, 0, width, height};
  frame_.right = frame_.left + width;
  frame_.bottom = frame_.top + height;
  const int dx = width - layoutClient_.Width();
  const int dy = height - layoutClient_.Height();
  for (ControlState& c : controls_) c.rect = AnchoredRect(c.layoutRect, c.style, dx, dy);
  dialog_.HandleSize();
  return true;
}

void HeadlessWindow::MoveWindow(const Rect& frame) {
  frame_ = frame;
  frame_.right = frame.left + std::max(frame.Width(), layoutClient_.Width());
  frame_.bottom = frame.top + std::max(frame.Height(), layoutClient_.Height());
  Event("MoveWindow " + std::to_string(frame_.left) + " " + std::to_string(frame_.top));
}

void HeadlessWindow::BringToFront() {
  ++frontRequests_;
  Event("BringToFront " + std::to_string(templateId_));
}

void HeadlessWindow::SetCheck(int id, bool checked) {
  ControlState* c = Find(id);
  if (c != nullptr && c->kind == res::ControlKind::CheckBox) c->checked = checked;
}

bool HeadlessWindow::GetCheck(int id) {
  const ControlState* c = Find(id);
  return c != nullptr && c->kind == res::ControlKind::CheckBox && c->checked;
}

Rect HeadlessWindow::GetControlRect(int id) {
  const ControlState* c = Find(id);
  if (c == nullptr) return {};
  return Rect{0, 0, c->rect.Width(), c->rect.Height()};
}

void HeadlessWindow::SetDrawing(int id, Drawing drawing, std::optional<Rect> changed) {
  ControlState* c = Find(id);
  if (c == nullptr || c->kind != res::ControlKind::Canvas) return;
  c->drawing = std::move(drawing);
  c->changed.push_back(changed);
}

void HeadlessWindow::SetTextColour(int id, Rgb colour) {
  if (ControlState* c = Find(id)) c->colour = colour;
}

void HeadlessWindow::EnableControl(int id, bool enabled) {
  if (ControlState* c = Find(id)) c->enabled = enabled;
}

ModelessWindow::Image HeadlessWindow::CanvasImage(int id) {
  const ControlState* c = Find(id);
  if (c == nullptr || c->kind != res::ControlKind::Canvas) return {};
  Image image;
  image.width = c->rect.Width();
  image.height = c->rect.Height();
  image.rgba.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
  const auto paint = [&](const Rect& r, Rgb colour) {
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, image.height); ++y) {
      for (int x = std::max(r.left, 0); x < std::min(r.right, image.width); ++x) {
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                static_cast<std::size_t>(x)) * 4;
        image.rgba[at] = colour.r, image.rgba[at + 1] = colour.g, image.rgba[at + 2] = colour.b;
        image.rgba[at + 3] = 255;
      }
    }
  };
  paint({0, 0, image.width, image.height}, c->drawing.background);
  for (const Shape& shape : c->drawing.shapes) {
    if (const auto* fill = std::get_if<FillShape>(&shape)) paint(fill->rect, fill->colour);
  }
  return image;
}

bool HeadlessWindow::PointAt(int id, int x, int y) {
  const ControlState* c = Find(id);
  if (ended_ || destroyed_ || c == nullptr || c->kind != res::ControlKind::Canvas) return false;
  dialog_.HandleCanvasPointer(id, x, y);
  return true;
}

bool HeadlessWindow::StepCanvas(int id, int step) {
  const ControlState* c = Find(id);
  if (ended_ || destroyed_ || c == nullptr || c->kind != res::ControlKind::Canvas) return false;
  dialog_.HandleCanvasStep(id, step);
  return true;
}

int HeadlessWindow::CharWidth() const { return (7 * backend_.TextScale() + 50) / 100; }
int HeadlessWindow::LineHeight() const { return (14 * backend_.TextScale() + 50) / 100; }

TextSize HeadlessWindow::MeasureText(int, std::string_view text) {
  // Code page 949: a lead byte and its trail byte make one character, as
  // wide as two.
  int cells = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x81 && i + 1 < text.size()) {
      ++i;
      cells += 2;
    } else {
      ++cells;
    }
  }
  return {cells * CharWidth(), LineHeight()};
}

std::vector<Rect> HeadlessWindow::WorkAreas() { return backend_.GetWorkAreas(); }

void HeadlessWindow::ListSetColumnWidth(int id, int column, int textWidth) {
  ControlState* c = Find(id);
  if (c == nullptr || c->kind != res::ControlKind::List || column < 0) return;
  if (c->columnTextWidths.size() <= static_cast<std::size_t>(column)) {
    c->columnTextWidths.resize(static_cast<std::size_t>(column) + 1, 0);
  }
  c->columnTextWidths[static_cast<std::size_t>(column)] = textWidth;
}

int HeadlessWindow::ListRowsInView(int id) {
  const ControlState* c = Find(id);
  if (c == nullptr || c->kind != res::ControlKind::List) return 0;
  // A border of a pixel each side, the header, then whole rows.
  return std::max(0, (c->rect.Height() - 2 - ListHeaderHeight()) / ListRowHeight());
}

int HeadlessWindow::ListGetCurSel(int id) {
  const ControlState* c = Find(id);
  return c != nullptr && c->kind == res::ControlKind::List ? c->curSel : -1;
}

bool HeadlessWindow::SelectRow(int id, int index) {
  ControlState* c = Find(id);
  if (ended_ || destroyed_ || c == nullptr || c->kind != res::ControlKind::List) return false;
  if (index < 0 || static_cast<std::size_t>(index) >= c->rows.size()) return false;
  c->curSel = index;
  dialog_.HandleSelChange(id);
  return true;
}

void HeadlessWindow::ListSetColumns(int id, std::span<const ListColumn> columns) {
  ControlState* c = Find(id);
  if (c == nullptr || c->kind != res::ControlKind::List) return;
  c->columns.assign(columns.begin(), columns.end());
}

void HeadlessWindow::ListAppend(int id, std::span<const std::string> cells) {
  ControlState* c = Find(id);
  if (c == nullptr || c->kind != res::ControlKind::List) return;
  c->rows.emplace_back(cells.begin(), cells.end());
  // A view that showed the last row no longer does once a row is added
  // below it, until the program scrolls.
  if (c->rows.size() > 1) c->atEnd = false;
}

void HeadlessWindow::ListDeleteFront(int id, int count) {
  ControlState* c = Find(id);
  if (c == nullptr || c->kind != res::ControlKind::List || count <= 0) return;
  const auto n = std::min(c->rows.size(), static_cast<std::size_t>(count));
  c->rows.erase(c->rows.begin(), c->rows.begin() + static_cast<std::ptrdiff_t>(n));
  // The selection stays with its row, or goes with it.
  if (c->curSel >= 0) c->curSel = c->curSel >= static_cast<int>(n) ? c->curSel - static_cast<int>(n) : -1;
  if (c->rows.empty()) c->atEnd = true;
}

int HeadlessWindow::ListCount(int id) {
  const ControlState* c = Find(id);
  return c != nullptr && c->kind == res::ControlKind::List ? static_cast<int>(c->rows.size()) : -1;
}

bool HeadlessWindow::ListAtEnd(int id) {
  const ControlState* c = Find(id);
  return c != nullptr && c->kind == res::ControlKind::List && (c->atEnd || c->rows.empty());
}

void HeadlessWindow::ListScrollToEnd(int id) {
  ControlState* c = Find(id);
  if (c != nullptr && c->kind == res::ControlKind::List) c->atEnd = true;
}

void HeadlessWindow::ScrollListUp(int id) {
  ControlState* c = Find(id);
  if (c != nullptr && c->kind == res::ControlKind::List && !c->rows.empty()) c->atEnd = false;
}

bool HeadlessWindow::PressEnter() {
  if (ended_ || destroyed_) return false;
  dialog_.HandleCommand(res::IDOK);
  return true;
}

bool HeadlessWindow::PressEscape() {
  if (ended_ || destroyed_) return false;
  dialog_.HandleCommand(res::IDCANCEL);
  return true;
}

bool HeadlessWindow::SysCommand(unsigned command, std::intptr_t param) {
  if (ended_ || destroyed_) return false;
  dialog_.HandleSysCommand(command, param);
  return true;
}

bool HeadlessWindow::Paint() {
  if (ended_ || destroyed_) return false;
  dialog_.HandlePaint();
  return true;
}

int HeadlessWindow::QueryDragIcon() { return dialog_.HandleQueryDragIcon(); }

HeadlessBackend::HeadlessBackend() = default;

HeadlessBackend::~HeadlessBackend() {
  // Dialogs may outlive the backend: their windows go now, so none keeps a
  // window that no longer exists.
  while (!modeless_.empty()) DestroyModeless(*modeless_.back());
}

void HeadlessBackend::Record(std::string text) {
  events_.push_back(std::move(text));
  if (eventHook_) eventHook_(events_.back());
}

int HeadlessBackend::RunModal(Dialog& dialog, Dialog* owner) {
  (void)owner;
  const int id = dialog.TemplateId();
  modalRuns_.push_back(id);
  const res::DialogSpec* spec = res::FindDialog(id);
  if (spec == nullptr || failCreate_[id]) {
    Record("CreateFailed " + std::to_string(id));
    return -1;
  }
  windows_.push_back(std::make_unique<HeadlessWindow>(*this, dialog, *spec));
  HeadlessWindow& w = *windows_.back();
  running_.push_back(&w);
  if (createdHook_) {
    ModalScript hook = createdHook_;
    hook(w);
  }
  Record("Init " + std::to_string(id));
  dialog.HandleInit(w);
  if (!w.ended_) {
    // Copied: the script may replace itself while it runs.
    auto it = scripts_.find(id);
    if (it != scripts_.end() && it->second) {
      ModalScript script = it->second;
      script(w);
    }
  }
  if (!w.ended_) {
    dialog.HandleCommand(res::IDCANCEL);  // as the Escape key
    if (!w.ended_) w.EndDialog(res::IDCANCEL);
  }
  Record("Destroy " + std::to_string(id));
  dialog.HandleDestroy();
  w.MarkDestroyed();
  running_.erase(std::find(running_.begin(), running_.end(), &w));
  return w.endCode_;
}

const char* HeadlessBackend::ResourceString(int id) {
  auto it = strings_.find(id);
  if (it == strings_.end()) return Backend::ResourceString(id);
  return it->second ? it->second->c_str() : nullptr;
}

int HeadlessBackend::MessageBox(Dialog* owner, std::string_view text) { return Box(owner, text, false); }

int HeadlessBackend::ErrorBox(Dialog* owner, std::string_view text) { return Box(owner, text, true); }

int HeadlessBackend::Box(Dialog* owner, std::string_view text, bool error) {
  boxes_.push_back({std::string(text), res::kAppName, owner != nullptr ? owner->TemplateId() : 0, error});
  Record(std::string(error ? "ErrorBox " : "MessageBox ") + std::string(text));
  if (boxScript_) {
    MessageBoxScript script = boxScript_;
    script(boxes_.back());
  }
  return 1;
}

ModelessWindow* HeadlessBackend::CreateModeless(Dialog& dialog, Dialog* owner) {
  const int id = dialog.TemplateId();
  const res::DialogSpec* spec = res::FindDialog(id);
  if (spec == nullptr || failCreate_[id]) {
    Record("CreateFailed " + std::to_string(id));
    return nullptr;
  }
  windows_.push_back(std::make_unique<HeadlessWindow>(*this, dialog, *spec, true));
  HeadlessWindow& w = *windows_.back();
  modeless_.push_back(&w);
  if (createdHook_) {
    ModalScript hook = createdHook_;
    hook(w);
  }
  Record("Create " + std::to_string(id) + " owner " +
         std::to_string(owner != nullptr ? owner->TemplateId() : 0));
  dialog.HandleInit(w);
  return &w;
}

void HeadlessBackend::DestroyModeless(ModelessWindow& window) {
  auto* w = dynamic_cast<HeadlessWindow*>(&window);
  if (w == nullptr || w->destroyed_) return;
  Record("Destroy " + std::to_string(w->templateId_));
  w->dialog_.HandleDestroy();
  w->MarkDestroyed();
  std::erase(modeless_, w);
}

std::optional<std::string> HeadlessBackend::SaveFileName(Dialog* owner,
                                                        const SaveFileRequest& request) {
  (void)owner;
  saveRequests_.push_back(request);
  Record("SaveFile " + request.title);
  if (!saveScript_) return std::nullopt;
  SaveFileScript script = saveScript_;
  return script(request);
}

void HeadlessBackend::TickTimers(int ticks) {
  for (int t = 0; t < ticks; ++t) {
    time_ += 10;
    // Snapshot: a callback may end runs, kill timers or open nested dialogs.
    struct Due {
      HeadlessWindow* window;
      std::uintptr_t id;
    };
    std::vector<Due> due;
    const auto live = [&](HeadlessWindow* w) {
      return std::find(running_.begin(), running_.end(), w) != running_.end() ||
             std::find(modeless_.begin(), modeless_.end(), w) != modeless_.end();
    };
    for (HeadlessWindow* w : running_) {
      for (const auto& [timerId, timer] : w->timers_) due.push_back({w, timerId});
    }
    for (HeadlessWindow* w : modeless_) {
      for (const auto& [timerId, timer] : w->timers_) due.push_back({w, timerId});
    }
    for (const Due& d : due) {
      if (!live(d.window)) continue;
      auto it = d.window->timers_.find(d.id);
      if (it == d.window->timers_.end()) continue;
      it->second.proc(d.window->Native(), kTimerMessage, d.id, time_);
    }
  }
}

HeadlessWindow* HeadlessBackend::LatestWindow(int templateId) const {
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if ((*it)->TemplateId() == templateId) return it->get();
  }
  return nullptr;
}

Session::Session() { InstallBackend(&backend); }
Session::~Session() { InstallBackend(nullptr); }

}  // namespace kova::ui::headless

namespace kova::ui {

// The platform default of a program linked with the headless backend: none.
// Tests install their own (headless::Session), so no state leaks from one test
// into the next through a shared default. Defined in this object, which every
// user of the headless backend pulls in, so static linking always finds it.
Backend* PlatformBackend() { return nullptr; }

}  // namespace kova::ui
