// The tests' headless backend (headless_script.h).
#include "support/headless_script.h"

#include <algorithm>
#include <utility>
#include <variant>

namespace kova::ui::headless {
namespace {

bool IsButton(res::ControlKind k) {
  return k == res::ControlKind::DefPushButton || k == res::ControlKind::PushButton ||
         k == res::ControlKind::CheckBox;
}

bool IsCombo(res::ControlKind k) {
  return k == res::ControlKind::ComboBox || k == res::ControlKind::DropList;
}

// A drop list has no field to type in, so it counts as read-only whatever its style says. Type
// relies on this to refuse input.
bool ReadOnly(const ControlState& c) {
  return (c.style & res::kReadOnly) != 0 || c.kind == res::ControlKind::DropList;
}

// Turns a position and size in layout units into pixel edges, two pixels to a unit: x 10, y 5, cx
// 40, cy 14 become left 20, top 10, right 100, bottom 38.
Rect Pixels(int x, int y, int cx, int cy) { return Rect{x * 2, y * 2, (x + cx) * 2, (y + cy) * 2}; }

}  // namespace

// A drawing surface that records into its window; counts as open until destroyed.
class RecordingSurface final : public Surface {
 public:
  RecordingSurface(HeadlessWindow& w, bool painting) : w_(w), painting_(painting) {
    ++w_.openSurfaces_;
  }
  ~RecordingSurface() override {
    // The release goes into the log because Lines() forgets the pen and position there. Without
    // it, the next surface's lines would seem to start where this one stopped.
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
  void Op(DrawOp::Kind k, int x = 0, int y = 0) {
    DrawOp op = Make(k);
    op.x = x;
    op.y = y;
    w_.drawOps_.push_back(op);
  }

 private:
  // Every operation is built here, so each carries the flag that tells painting from drawing
  // through GetDC.
  DrawOp Make(DrawOp::Kind k) const {
    DrawOp op{};
    op.kind = k;
    op.painting = painting_;
    return op;
  }
  HeadlessWindow& w_;
  bool painting_;
};

HeadlessWindow::HeadlessWindow(HeadlessBackend& backend, Dialog& dialog, const res::DialogSpec& spec,
                               bool modeless)
    : NullWindow(dialog, spec, modeless),
      backend_(backend),
      clientRect_(Pixels(0, 0, spec.cx, spec.cy)),
      frame_(Pixels(50, 50, spec.cx, spec.cy)),
      layoutClient_(clientRect_),
      hasSystemMenu_((spec.style & res::kSysMenu) != 0) {
  for (const res::ControlSpec& c : spec.controls) {
    const bool named = c.kind == res::ControlKind::Icon || c.kind == res::ControlKind::Canvas ||
                       c.kind == res::ControlKind::List;
    ControlState s{};
    s.kind = c.kind;
    s.id = c.id;
    s.style = c.style;
    s.text = named ? "" : c.text;
    // `layoutRect` keeps the template's place and is the base for later sizing, while `rect` is
    // where the control stands now. Computing from the fixed base keeps repeated resizes from
    // adding up.
    s.layoutRect = s.rect = Pixels(c.x, c.y, c.cx, c.cy);
    controls_.push_back(std::move(s));
  }
  if (hasSystemMenu_) menu_.push_back({false, kScClose, "&Close"});
  // A sizable window with a default size opens at it, its controls placed
  // for it (no OnSize: the dialog has not been initialised yet).
  if ((spec.style & res::kThickFrame) != 0 && spec.defaultCx > spec.cx && spec.defaultCy > spec.cy) {
    // `layoutClient_` keeps the template's size, since it is both the smallest size allowed and
    // the base of the anchoring. With cx 200 and defaultCx 250 the client becomes 500 pixels wide
    // and the controls are placed for 100 extra.
    clientRect_ = Pixels(0, 0, spec.defaultCx, spec.defaultCy);
    frame_.right = frame_.left + clientRect_.Width();
    frame_.bottom = frame_.top + clientRect_.Height();
    for (ControlState& c : controls_) {
      c.rect = AnchoredRect(c.layoutRect, c.style, clientRect_.Width() - layoutClient_.Width(),
                            clientRect_.Height() - layoutClient_.Height());
    }
  }
}

// Returns the first control with this id, or null. The setters built on it ignore an unknown id,
// and the getters give an empty or -1 style answer.
ControlState* HeadlessWindow::Find(int id) {
  const auto it = std::find_if(controls_.begin(), controls_.end(), [&](const ControlState& c) { return c.id == id; });
  return it != controls_.end() ? &*it : nullptr;
}

ControlState* HeadlessWindow::Find(int id, res::ControlKind kind) {
  ControlState* c = Find(id);
  return c != nullptr && c->kind == kind ? c : nullptr;
}

const ControlState* HeadlessWindow::Control(int id) const {
  const auto it = std::find_if(controls_.begin(), controls_.end(), [&](const ControlState& c) { return c.id == id; });
  return it != controls_.end() ? &*it : nullptr;
}

void HeadlessWindow::SetText(int id, std::string_view text) {
  if (ControlState* c = Find(id)) c->text = text;
}

// `bufferSize` counts the terminating null, as for a C buffer, so 5 gives at most 4 characters.
// Sizes of zero or less are turned away first, because a negative length would become a huge one
// in the cast.
std::string HeadlessWindow::GetText(int id, int bufferSize) {
  const ControlState* c = Find(id);
  if (c == nullptr || bufferSize <= 0) return {};
  return c->text.substr(0, static_cast<std::size_t>(bufferSize - 1));
}

// Resolves the two special indexes before the range check: the sorted place gives the sorted
// position when the combo has the sort style and the end otherwise, and -1 gives the end. An index
// equal to the item count also appends; anything beyond it is refused with -1.
int HeadlessWindow::ComboInsertString(int id, int index, std::string_view text) {
  ControlState* c = Find(id);
  if (c == nullptr || !IsCombo(c->kind)) return -1;
  const int count = static_cast<int>(c->items.size());
  if (index == kComboSortedPlace) {
    index = (c->style & res::kSort) != 0 ? static_cast<int>(SortedComboIndex(c->items, text)) : count;
  } else if (index == -1) {
    index = count;
  }
  if (index < 0 || index > count) return -1;
  c->items.insert(c->items.begin() + index, std::string(text));
  // Keeps the same item selected when one goes in at or before it: selection 2 becomes 3 after an
  // insert at 1, but stays 2 after an insert at 3. With no selection (-1) this never applies, as
  // the index is at least 0 here.
  if (c->curSel >= index) ++c->curSel;
  return index;
}

// An index out of range clears both selection and text and returns -1. The dialog is not told of
// the change; Select does that, standing for the user's own choice.
int HeadlessWindow::ComboSetCurSel(int id, int index) {
  ControlState* c = Find(id);
  if (c == nullptr || !IsCombo(c->kind)) return -1;
  const bool none = index < 0 || index >= static_cast<int>(c->items.size());
  c->curSel = none ? -1 : index;
  c->text = none ? "" : c->items[static_cast<std::size_t>(index)];
  return c->curSel;
}

int HeadlessWindow::ComboFindStringExact(int id, std::string_view text) {
  const ControlState* c = Find(id);
  if (c == nullptr) return -1;
  const auto it = std::find(c->items.begin(), c->items.end(), text);
  return it != c->items.end() ? static_cast<int>(it - c->items.begin()) : -1;
}

int HeadlessWindow::GetCurSel(int id) {
  const ControlState* c = Find(id);
  return c != nullptr ? c->curSel : -1;
}

void HeadlessWindow::Event(std::string text) { backend_.Record(std::move(text)); }

std::string HeadlessWindow::Text(int id) const {
  const ControlState* c = Control(id);
  return c != nullptr ? c->text : std::string();
}

int HeadlessWindow::ComboGetCount(int id) const {
  const ControlState* c = Control(id);
  return c != nullptr ? static_cast<int>(c->items.size()) : -1;
}

std::string HeadlessWindow::ComboGetItem(int id, int index) const {
  const ControlState* c = Control(id);
  if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) return {};
  return c->items[static_cast<std::size_t>(index)];
}

// The notes are worked out from the combo's present items at each call, so they follow later
// inserts. No value means that the dialog has no notes for this id or that there is no such
// control.
std::optional<std::vector<std::string>> HeadlessWindow::Notes(int id) {
  const ItemNotes* notes = GetDialog().GetItemNotes(id);
  const ControlState* c = Control(id);
  if (notes == nullptr || !notes->notesFor || c == nullptr) return std::nullopt;
  return notes->notesFor(c->items);
}

void HeadlessWindow::AppendSystemMenuItem(unsigned command, std::string_view text) {
  if (!hasSystemMenu_) return;
  menu_.push_back({command == 0, command, std::string(text)});
}

void HeadlessWindow::SetIcon(int iconId) {
  icon_ = iconId;
  Event("SetIcon " + std::to_string(iconId));
}

bool HeadlessWindow::SetTimer(std::uintptr_t id, unsigned periodMs, TimerProc proc) {
  // A destroyed window takes no new timer, so MarkDestroyed's clearing of the timers stays final.
  // Setting an id already in use replaces its period and callback.
  if (Destroyed() || proc == nullptr) return false;
  timers_[id] = Timer{periodMs, proc};
  Event("SetTimer " + std::to_string(id) + " " + std::to_string(periodMs));
  return true;
}

// The event is recorded even when no such timer exists; only the result tells the two cases apart.
bool HeadlessWindow::KillTimer(std::uintptr_t id) {
  Event("KillTimer " + std::to_string(id));
  return timers_.erase(id) != 0;
}

unsigned HeadlessWindow::TimerPeriod(std::uintptr_t id) const {
  auto it = timers_.find(id);
  return it != timers_.end() ? it->second.periodMs : 0;
}

void HeadlessWindow::MarkDestroyed() {
  NullWindow::MarkDestroyed();
  // TickTimers looks each timer up again before calling it, so emptying the map also stops those
  // already due in the current tick.
  timers_.clear();
}

std::unique_ptr<Surface> HeadlessWindow::GetDC() { return std::make_unique<RecordingSurface>(*this, false); }

IconPaint HeadlessWindow::BeginIconPaint() {
  // Only a minimised window has an icon to paint; otherwise the result is empty and nothing is
  // recorded.
  if (!iconic_) return {};
  auto surface = std::make_unique<RecordingSurface>(*this, true);
  surface->Op(DrawOp::EraseIconBackground);
  return {std::move(surface), clientRect_, iconWidth_, iconHeight_};
}

// Replays the drawing log into line segments. Each LineTo starts at the current position and then
// moves it: MoveTo 0,0, LineTo 10,0, LineTo 10,5 give two segments, the second from 10,0 to 10,5.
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
      // A new surface starts with a default pen at the origin, so nothing carries over from the
      // one released.
      case DrawOp::Release: pen = Pen{}; x = 0; y = 0; break;
      default: break;
    }
  }
  return lines;
}

void HeadlessWindow::DefaultSysCommand(unsigned command, std::intptr_t param) {
  defaultSysCommands_.push_back(command);
  NullWindow::DefaultSysCommand(command, param);
}

// Stands for a user's click, so it does nothing on a dead window, a disabled control or one that
// is not a button.
bool HeadlessWindow::Click(int id) {
  const ControlState* c = Control(id);
  if (!Live() || c == nullptr || !IsButton(c->kind) || !c->enabled) return false;
  // The box is toggled before the command goes out, so a handler that calls GetCheck sees the new
  // state.
  if (c->kind == res::ControlKind::CheckBox) SetCheck(id, !c->checked);
  GetDialog().HandleCommand(id);
  return true;
}

bool HeadlessWindow::Type(int id, std::string_view text) {
  ControlState* c = Find(id);
  if (!Live() || c == nullptr || ReadOnly(*c)) return false;
  if (c->kind != res::ControlKind::Edit && c->kind != res::ControlKind::ComboBox) return false;
  // The text replaces the whole field rather than adding to it, and the dialog gets no
  // notification.
  c->text = text;
  // Typing into a combo box's field leaves no item selected.
  if (c->kind == res::ControlKind::ComboBox) c->curSel = -1;
  return true;
}

bool HeadlessWindow::Select(int id, int index) {
  const ControlState* c = Control(id);
  if (!Live() || c == nullptr || !IsCombo(c->kind)) return false;
  // Both tests are needed. Index 7 in a list of 3 comes back as -1 and differs, but index -1 comes
  // back equal and is caught only by the second test. In either case the selection has already
  // been cleared, though the dialog is not told.
  if (ComboSetCurSel(id, index) != index || index < 0) return false;
  GetDialog().HandleSelChange(id);
  return true;
}

bool HeadlessWindow::AddSysCommandKey(char letter, unsigned command) {
  // Keys are stored as capitals, and PressCtrl looks its letter up unchanged, so it must be given
  // a capital too.
  if (letter < 'A' || letter > 'Z') return false;
  keys_[letter] = command;
  return true;
}

bool HeadlessWindow::PressCtrl(char letter) {
  auto it = keys_.find(letter);
  if (!Live() || it == keys_.end()) return false;
  GetDialog().HandleSysCommand(it->second, 0);
  return true;
}

bool HeadlessWindow::Resize(int width, int height) {
  if (!Live()) return false;
  // The template's size is the minimum, so the differences passed to AnchoredRect below are never
  // negative.
  width = std::max(width, layoutClient_.Width());
  height = std::max(height, layoutClient_.Height());
  clientRect_ = Rect{0, 0, width, height};
  frame_.right = frame_.left + width;
  frame_.bottom = frame_.top + height;
  const int dx = width - layoutClient_.Width();
  const int dy = height - layoutClient_.Height();
  for (ControlState& c : controls_) c.rect = AnchoredRect(c.layoutRect, c.style, dx, dy);
  // Called last, so the dialog's handler finds the client area and every control already in their
  // new places.
  GetDialog().HandleSize();
  return true;
}

void HeadlessWindow::MoveWindow(const Rect& frame) {
  frame_ = frame;
  // The frame is kept at least as large as the template's client area; in this backend a frame has
  // no border around the client.
  frame_.right = frame.left + std::max(frame.Width(), layoutClient_.Width());
  frame_.bottom = frame.top + std::max(frame.Height(), layoutClient_.Height());
  Event("MoveWindow " + std::to_string(frame_.left) + " " + std::to_string(frame_.top));
}

void HeadlessWindow::BringToFront() {
  ++frontRequests_;
  Event("BringToFront " + std::to_string(TemplateId()));
}

void HeadlessWindow::SetCheck(int id, bool checked) {
  if (ControlState* c = Find(id, res::ControlKind::CheckBox)) c->checked = checked;
}

bool HeadlessWindow::GetCheck(int id) {
  const ControlState* c = Find(id, res::ControlKind::CheckBox);
  return c != nullptr && c->checked;
}

// The rectangle has its origin at 0,0 and so gives the control's size, not its place in the
// window.
Rect HeadlessWindow::GetControlRect(int id) {
  const ControlState* c = Find(id);
  return c != nullptr ? Rect{0, 0, c->rect.Width(), c->rect.Height()} : Rect{};
}

void HeadlessWindow::SetDrawing(int id, Drawing drawing, std::optional<Rect> changed) {
  ControlState* c = Find(id, res::ControlKind::Canvas);
  if (c == nullptr) return;
  c->drawing = std::move(drawing);
  // One entry is added per call, empty when the caller named no changed area, so a test can count
  // the redraws and see how much each one covered.
  c->changed.push_back(changed);
}

void HeadlessWindow::SetTextColour(int id, Rgb colour) {
  if (ControlState* c = Find(id)) c->colour = colour;
}

void HeadlessWindow::EnableControl(int id, bool enabled) {
  if (ControlState* c = Find(id)) c->enabled = enabled;
}

// Renders the canvas's last drawing into four bytes per pixel, row by row from the top. The
// background is painted first and covers everything, so each pixel ends up opaque; shapes follow
// in order, later ones over earlier ones. Shapes other than FillShape leave no mark.
ModelessWindow::Image HeadlessWindow::CanvasImage(int id) {
  const ControlState* c = Find(id, res::ControlKind::Canvas);
  if (c == nullptr) return {};
  Image image;
  image.width = c->rect.Width();
  image.height = c->rect.Height();
  image.rgba.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
  const auto paint = [&](const Rect& r, Rgb colour) {
    // Clipped to the image, so a shape that reaches past the edges cannot write outside the
    // buffer.
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, image.height); ++y) {
      for (int x = std::max(r.left, 0); x < std::min(r.right, image.width); ++x) {
        // In an image 10 pixels wide, the pixel at x 3, y 2 starts at byte (2 * 10 + 3) * 4 = 92.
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
  if (!Live() || Control(id) == nullptr || Control(id)->kind != res::ControlKind::Canvas) return false;
  GetDialog().HandleCanvasPointer(id, x, y);
  return true;
}

bool HeadlessWindow::StepCanvas(int id, int step) {
  if (!Live() || Control(id) == nullptr || Control(id)->kind != res::ControlKind::Canvas) return false;
  GetDialog().HandleCanvasStep(id, step);
  return true;
}

// The scale is a percentage, and adding 50 rounds to the nearest pixel: at 150 the width is 1100 /
// 100 = 11, at 125 it is 925 / 100 = 9.
int HeadlessWindow::CharWidth() const { return (7 * backend_.TextScale() + 50) / 100; }
int HeadlessWindow::LineHeight() const { return (14 * backend_.TextScale() + 50) / 100; }

TextSize HeadlessWindow::MeasureText(int, std::string_view text) {
  // Code page 949: a lead byte and its trail byte make one character, as
  // wide as two.
  int cells = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lead byte at the very end of the text has no trail byte and counts as one cell. One ASCII
    // letter and one two-byte character make 3 cells, 21 pixels at scale 100.
    const bool lead = static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size();
    cells += lead ? 2 : 1;
    if (lead) ++i;
  }
  return {cells * CharWidth(), LineHeight()};
}

std::vector<Rect> HeadlessWindow::WorkAreas() { return backend_.GetWorkAreas(); }

void HeadlessWindow::ListSetColumns(int id, std::span<const ListColumn> columns) {
  if (ControlState* c = Find(id, res::ControlKind::List)) c->columns.assign(columns.begin(), columns.end());
}

void HeadlessWindow::ListAppend(int id, std::span<const std::string> cells) {
  ControlState* c = Find(id, res::ControlKind::List);
  if (c == nullptr) return;
  c->rows.emplace_back(cells.begin(), cells.end());
  // A view that showed the last row no longer does once a row is added
  // below it, until the program scrolls.
  if (c->rows.size() > 1) c->atEnd = false;
}

void HeadlessWindow::ListDeleteFront(int id, int count) {
  ControlState* c = Find(id, res::ControlKind::List);
  if (c == nullptr || count <= 0) return;
  // Asking for more rows than there are empties the list instead of erasing past its end.
  const int n = std::min(static_cast<int>(c->rows.size()), count);
  c->rows.erase(c->rows.begin(), c->rows.begin() + n);
  // The selection stays with its row, or goes with it.
  if (c->curSel >= 0) c->curSel = c->curSel >= n ? c->curSel - n : -1;
  if (c->rows.empty()) c->atEnd = true;
}

int HeadlessWindow::ListCount(int id) {
  const ControlState* c = Find(id, res::ControlKind::List);
  return c != nullptr ? static_cast<int>(c->rows.size()) : -1;
}

bool HeadlessWindow::ListAtEnd(int id) {
  const ControlState* c = Find(id, res::ControlKind::List);
  // An empty list counts as showing its end, so a program that follows new rows starts out
  // following.
  return c != nullptr && (c->atEnd || c->rows.empty());
}

void HeadlessWindow::ListScrollToEnd(int id) {
  if (ControlState* c = Find(id, res::ControlKind::List)) c->atEnd = true;
}

void HeadlessWindow::ListSetColumnWidth(int id, int column, int textWidth) {
  ControlState* c = Find(id, res::ControlKind::List);
  if (c == nullptr || column < 0) return;
  const auto at = static_cast<std::size_t>(column);
  // Columns not set yet are filled with 0: setting column 2 first makes three entries, the first
  // two of them 0.
  if (c->columnTextWidths.size() <= at) c->columnTextWidths.resize(at + 1, 0);
  c->columnTextWidths[at] = textWidth;
}

int HeadlessWindow::ListRowsInView(int id) const {
  const ControlState* c = Control(id);
  if (c == nullptr || c->kind != res::ControlKind::List) return 0;
  // A border of a pixel each side, the header, then whole rows.
  return std::max(0, (c->rect.Height() - 2 - ListHeaderHeight()) / ListRowHeight());
}

bool HeadlessWindow::SelectRow(int id, int index) {
  ControlState* c = Find(id, res::ControlKind::List);
  if (!Live() || c == nullptr) return false;
  // The negative test must come first, because the cast would turn -1 into a huge number.
  if (index < 0 || static_cast<std::size_t>(index) >= c->rows.size()) return false;
  c->curSel = index;
  GetDialog().HandleSelChange(id);
  return true;
}

void HeadlessWindow::ScrollListUp(int id) {
  ControlState* c = Find(id, res::ControlKind::List);
  if (c != nullptr && !c->rows.empty()) c->atEnd = false;
}

bool HeadlessWindow::PressEnter() {
  if (!Live()) return false;
  // Goes straight to the dialog as IDOK, without asking which control has the focus or whether an
  // OK button is enabled.
  GetDialog().HandleCommand(res::IDOK);
  return true;
}

bool HeadlessWindow::PressEscape() {
  if (!Live()) return false;
  GetDialog().HandleCommand(res::IDCANCEL);
  return true;
}

bool HeadlessWindow::SysCommand(unsigned command, std::intptr_t param) {
  if (!Live()) return false;
  GetDialog().HandleSysCommand(command, param);
  return true;
}

bool HeadlessWindow::Paint() {
  if (!Live()) return false;
  GetDialog().HandlePaint();
  return true;
}

int HeadlessWindow::QueryDragIcon() { return GetDialog().HandleQueryDragIcon(); }

HeadlessBackend::HeadlessBackend() = default;

HeadlessBackend::~HeadlessBackend() {
  // Windows still open go while the backend still records their going.
  while (!LiveModeless().empty()) DestroyModeless(*LiveModeless().back());
}

void HeadlessBackend::Record(std::string text) {
  events_.push_back(std::move(text));
  // The event is stored before the hook runs, so a hook that looks at the log finds the current
  // event as its last entry.
  if (eventHook_) eventHook_(events_.back());
}

std::unique_ptr<NullWindow> HeadlessBackend::MakeWindow(Dialog& dialog, const res::DialogSpec* spec,
                                                        bool modeless) {
  const int id = dialog.TemplateId();
  // A creation made to fail takes the same path as a missing template: an event is recorded and no
  // window is made.
  if (spec == nullptr || failCreate_[id]) {
    Record("CreateFailed " + std::to_string(id));
    return nullptr;
  }
  return std::make_unique<HeadlessWindow>(*this, dialog, *spec, modeless);
}

void HeadlessBackend::Opened(NullWindow& window, Dialog* owner) {
  if (createdHook_) {
    // Copied, so the hook may replace itself while it runs. It runs before the record below, so
    // events it causes come ahead of this window's Create or Init.
    ModalScript hook = createdHook_;
    hook(static_cast<HeadlessWindow&>(window));
  }
  const std::string id = std::to_string(window.TemplateId());
  Record(window.Modeless() ? "Create " + id + " owner " + std::to_string(owner != nullptr ? owner->TemplateId() : 0)
                           : "Init " + id);
}

void HeadlessBackend::Run(NullWindow& window) {
  // Copied: the script may replace itself while it runs.
  auto it = scripts_.find(window.TemplateId());
  if (it == scripts_.end() || !it->second) return;
  ModalScript script = it->second;
  // The cast holds because MakeWindow creates nothing but HeadlessWindow objects.
  script(static_cast<HeadlessWindow&>(window));
}

void HeadlessBackend::Closing(NullWindow& window) { Record("Destroy " + std::to_string(window.TemplateId())); }

int HeadlessBackend::RunModal(Dialog& dialog, Dialog* owner) {
  // Noted before the base class runs the dialog, so nested runs are listed in the order in which
  // they were started.
  modalRuns_.push_back(dialog.TemplateId());
  return NullBackend::RunModal(dialog, owner);
}

const char* HeadlessBackend::ResourceString(int id) {
  auto it = strings_.find(id);
  if (it == strings_.end()) return Backend::ResourceString(id);
  // An id listed without a value yields null, which lets a test make a string missing; an id not
  // listed at all falls back to the standard strings above. The pointer belongs to the entry in
  // `strings_` and lasts only as long as that text is unchanged.
  return it->second ? it->second->c_str() : nullptr;
}

int HeadlessBackend::Box(Dialog* owner, std::string_view text, bool error) {
  boxes_.push_back({std::string(text), res::kAppName, owner != nullptr ? owner->TemplateId() : 0, error});
  Record(std::string(error ? "ErrorBox " : "MessageBox ") + std::string(text));
  if (boxScript_) {
    MessageBoxScript script = boxScript_;
    // The box is already in the list and the log when the script runs, and the script is a copy so
    // that it may be replaced meanwhile. Its outcome does not alter the answer, which is 1 in each
    // case.
    script(boxes_.back());
  }
  return 1;
}

std::optional<std::string> HeadlessBackend::SaveFileName(Dialog*, const SaveFileRequest& request) {
  saveRequests_.push_back(request);
  Record("SaveFile " + request.title);
  // Without a script no name is chosen, though the request has been kept and logged by then.
  if (!saveScript_) return std::nullopt;
  SaveFileScript script = saveScript_;
  return script(request);
}

// Each tick moves the clock on by 10 and calls every timer once, whatever its period: 3 ticks call
// a timer three times and add 30. The period is only kept for TimerPeriod and the event log.
void HeadlessBackend::TickTimers(int ticks) {
  for (int t = 0; t < ticks; ++t) {
    time_ += 10;
    // Snapshot: a callback may end runs, kill timers or open nested dialogs.
    struct Due {
      NullWindow* window;
      std::uintptr_t id;
    };
    std::vector<Due> due;
    // Compares pointers only and never follows one, so it can be asked about a window that an
    // earlier callback has ended.
    const auto live = [&](NullWindow* w) {
      return std::find(RunningWindows().begin(), RunningWindows().end(), w) != RunningWindows().end() ||
             std::find(LiveModeless().begin(), LiveModeless().end(), w) != LiveModeless().end();
    };
    for (const auto* windows : {&RunningWindows(), &LiveModeless()}) {
      for (NullWindow* w : *windows) {
        for (const auto& [timerId, timer] : static_cast<HeadlessWindow*>(w)->timers_) due.push_back({w, timerId});
      }
    }
    for (const Due& d : due) {
      // This test must come before the window is touched. The timer is then looked up again, as a
      // callback may have killed it or given it another procedure; a timer with a new id waits for
      // the next tick.
      if (!live(d.window)) continue;
      const auto& timers = static_cast<HeadlessWindow*>(d.window)->timers_;
      auto it = timers.find(d.id);
      if (it == timers.end()) continue;
      it->second.proc(d.window->Native(), kTimerMessage, d.id, time_);
    }
  }
}

namespace {

std::vector<HeadlessWindow*> Scripted(const std::vector<NullWindow*>& windows) {
  std::vector<HeadlessWindow*> out;
  for (NullWindow* w : windows) out.push_back(static_cast<HeadlessWindow*>(w));
  return out;
}

}  // namespace

std::vector<HeadlessWindow*> HeadlessBackend::Running() const { return Scripted(RunningWindows()); }

std::vector<HeadlessWindow*> HeadlessBackend::ModelessWindows() const { return Scripted(LiveModeless()); }

// The last running window is the innermost modal dialog; modeless windows are not considered.
HeadlessWindow* HeadlessBackend::Top() const {
  return RunningWindows().empty() ? nullptr : static_cast<HeadlessWindow*>(RunningWindows().back());
}

HeadlessWindow* HeadlessBackend::LatestWindow(int templateId) const {
  // Searched from the back, so of several windows with the same template the one added last is
  // found.
  for (auto it = Windows().rbegin(); it != Windows().rend(); ++it) {
    if ((*it)->TemplateId() == templateId) return static_cast<HeadlessWindow*>(it->get());
  }
  return nullptr;
}

Session::Session() { InstallBackend(&backend); }
// Uninstalls the backend while it still exists, since the member is destroyed only after this
// body. Windows left open are then closed by the backend's own destructor.
Session::~Session() { InstallBackend(nullptr); }

}  // namespace kova::ui::headless
