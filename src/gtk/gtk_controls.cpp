// GTK backend, controls: the widget of each layout control (buttons, labels,
// entries, combo boxes, panes, icons), their accessible names, texts and
// combo box items.
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gtk_window.h"
#include "icon_image.h"
#include "text_cp949.h"

namespace kova::gtkui {
namespace {

bool IsReadOnlyPane(const res::ControlSpec& spec) {
  return spec.kind == res::ControlKind::Edit && (spec.style & res::kReadOnly) != 0;
}

// A read-only pane shows a frame as the platform's edit control does: the
// line-end characters that close a text frame are not drawn (a one-line GTK
// entry would show them as a line-break sign). What was set is kept and read
// back unchanged.
std::string WithoutLineEnds(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char ch : utf8) {
    if (ch != '\r' && ch != '\n') out.push_back(ch);
  }
  return out;
}

// An item's note: UTF-8, or made so.
std::string ValidUtf8(const std::string& raw) {
  gchar* valid = g_utf8_make_valid(raw.c_str(), static_cast<gssize>(raw.size()));
  std::string text = valid;
  g_free(valid);
  return text;
}

}  // namespace

GtkWidget* GtkDialogWindow::MakeControl(Control& c) {
  const res::ControlSpec& cs = *c.spec;
  const std::string text = Cp949ToUtf8(cs.text != nullptr ? cs.text : "");
  switch (cs.kind) {
    case res::ControlKind::DefPushButton:
    case res::ControlKind::PushButton: {
      GtkWidget* b = gtk_button_new_with_mnemonic(MnemonicFromAmpersand(text).c_str());
      g_object_set_data(G_OBJECT(b), "kova-id", GINT_TO_POINTER(cs.id));
      g_signal_connect(b, "clicked", G_CALLBACK(OnClicked), this);
      if (cs.kind == res::ControlKind::DefPushButton) {
        gtk_widget_set_can_default(b, TRUE);
        if (defaultButton_ == nullptr) defaultButton_ = b;
      }
      c.outer = c.inner = b;
      break;
    }
    case res::ControlKind::Label: {
      GtkWidget* l = gtk_label_new(text.c_str());
      gtk_label_set_xalign(GTK_LABEL(l), 0.0f);
      gtk_label_set_yalign(GTK_LABEL(l), 0.0f);
      c.outer = c.inner = l;
      break;
    }
    case res::ControlKind::Edit: {
      GtkWidget* e = gtk_entry_new();
      gtk_entry_set_width_chars(GTK_ENTRY(e), 0);
      gtk_entry_set_has_frame(GTK_ENTRY(e), (cs.style & res::kBorder) != 0 ? TRUE : FALSE);
      gtk_entry_set_activates_default(GTK_ENTRY(e), TRUE);
      if ((cs.style & res::kReadOnly) != 0) gtk_editable_set_editable(GTK_EDITABLE(e), FALSE);
      if (IsReadOnlyPane(cs)) c.paneText = cs.text != nullptr ? cs.text : "";
      gtk_entry_set_text(GTK_ENTRY(e), IsReadOnlyPane(cs) ? WithoutLineEnds(text).c_str() : text.c_str());
      c.outer = c.inner = e;
      break;
    }
    case res::ControlKind::ComboBox: {
      GtkWidget* combo = gtk_combo_box_text_new_with_entry();
      GtkWidget* entry = gtk_bin_get_child(GTK_BIN(combo));
      gtk_entry_set_width_chars(GTK_ENTRY(entry), 0);
      gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
      c.notes = dialog_.GetItemNotes(cs.id);
      if (c.notes != nullptr) {
        // Second column: the item's note, for display only; it lives in the
        // row's id column, so the text column stays the item's text.
        GtkCellRenderer* cell = gtk_cell_renderer_text_new();
        g_object_set(cell, "foreground", "#606060", nullptr);
        gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(combo), cell, TRUE);
        gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(combo), cell, "text", 1);
      }
      c.sorted = (cs.style & res::kSort) != 0;
      c.outer = c.inner = combo;
      break;
    }
    case res::ControlKind::StaticPane: {
      GtkWidget* frame = gtk_frame_new(nullptr);
      gtk_frame_set_shadow_type(GTK_FRAME(frame),
                                (cs.style & res::kSunken) != 0 ? GTK_SHADOW_IN : GTK_SHADOW_NONE);
      gtk_style_context_add_class(gtk_widget_get_style_context(frame), "kova-pane");
      GtkWidget* l = gtk_label_new(text.c_str());
      gtk_label_set_xalign(GTK_LABEL(l), 0.0f);
      gtk_label_set_yalign(GTK_LABEL(l), (cs.style & res::kCenterImage) != 0 ? 0.5f : 0.0f);
      gtk_label_set_single_line_mode(GTK_LABEL(l), TRUE);
      // Clipped at the pane's edge instead of widening it.
      gtk_label_set_ellipsize(GTK_LABEL(l), PANGO_ELLIPSIZE_END);
      gtk_widget_set_margin_start(l, 2);
      gtk_container_add(GTK_CONTAINER(frame), l);
      c.outer = frame;
      c.inner = l;
      break;
    }
    case res::ControlKind::CheckBox: {
      GtkWidget* b = gtk_check_button_new_with_mnemonic(MnemonicFromAmpersand(text).c_str());
      g_object_set_data(G_OBJECT(b), "kova-id", GINT_TO_POINTER(cs.id));
      g_signal_connect(b, "clicked", G_CALLBACK(OnClicked), this);
      c.outer = c.inner = b;
      break;
    }
    case res::ControlKind::DropList: {
      GtkWidget* combo = gtk_combo_box_text_new();
      g_object_set_data(G_OBJECT(combo), "kova-id", GINT_TO_POINTER(cs.id));
      g_signal_connect(combo, "changed", G_CALLBACK(OnSelChanged), this);
      c.outer = c.inner = combo;
      break;
    }
    case res::ControlKind::Canvas:
      c.outer = c.inner = MakeCanvas(c);
      break;
    case res::ControlKind::List:
      c.outer = MakeList(c);
      break;
    case res::ControlKind::Icon: {
      GdkPixbuf* pixbuf = NewIconPixbuf(cs.iconId);
      GtkWidget* image = pixbuf != nullptr ? gtk_image_new_from_pixbuf(pixbuf) : gtk_image_new();
      if (pixbuf != nullptr) g_object_unref(pixbuf);
      gtk_widget_set_halign(image, GTK_ALIGN_START);
      gtk_widget_set_valign(image, GTK_ALIGN_START);
      c.outer = c.inner = image;
      break;
    }
  }
  return c.outer;
}

void GtkDialogWindow::FitLabel(Control& c) {
  // A label's text is drawn in its box: where the dialog font makes it wider
  // than the width the layout gives (Hangul from a fallback font is wider
  // than the dialog font's own letters), the label's font is scaled down
  // until the line fits. Dialog units stay those of the dialog font.
  GtkLabel* label = GTK_LABEL(c.inner);
  gtk_label_set_attributes(label, nullptr);
  const char* text = gtk_label_get_text(label);
  if (text == nullptr || *text == '\0' || c.boxWidth <= 0) return;
  // Measured with the widget's own font (the dialog's style sheet applies
  // once the label is on the window's layout).
  PangoLayout* layout = gtk_widget_create_pango_layout(c.inner, text);
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  if (width > c.boxWidth) {
    double scale = static_cast<double>(c.boxWidth) / width;
    PangoAttrList* attrs = nullptr;
    // Hinting makes the width not quite proportional to the size: shrink in
    // small steps until it fits (a bounded number of them).
    for (int step = 0; step < 40; ++step) {
      if (attrs != nullptr) pango_attr_list_unref(attrs);
      attrs = pango_attr_list_new();
      pango_attr_list_insert(attrs, pango_attr_scale_new(scale));
      pango_layout_set_attributes(layout, attrs);
      pango_layout_get_pixel_size(layout, &width, nullptr);
      if (width <= c.boxWidth) break;
      scale *= 0.98;
    }
    gtk_label_set_attributes(label, attrs);
    pango_attr_list_unref(attrs);
  }
  g_object_unref(layout);
}

void GtkDialogWindow::NameAccessibles() {
  atk_object_set_name(gtk_widget_get_accessible(window_), Cp949ToUtf8(spec_.caption).c_str());
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    Control& c = controls_[i];
    const std::string name = Cp949ToUtf8(AccessibleName(spec_, static_cast<int>(i)));
    if (name.empty()) continue;
    AtkObject* accessible = gtk_widget_get_accessible(c.inner);
    atk_object_set_name(accessible, name.c_str());
    // The message pane is a status line; its role also tells it apart from
    // the label "msg" beside it, which carries the same name.
    if (c.spec->kind == res::ControlKind::StaticPane) atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
    if (c.spec->kind == res::ControlKind::ComboBox) {
      GtkWidget* entry = gtk_bin_get_child(GTK_BIN(c.inner));
      atk_object_set_name(gtk_widget_get_accessible(entry), name.c_str());
    }
    const int label = LabelFor(spec_, static_cast<int>(i));
    if (label >= 0) {
      gtk_label_set_mnemonic_widget(GTK_LABEL(controls_[static_cast<std::size_t>(label)].inner),
                                    c.spec->kind == res::ControlKind::ComboBox
                                        ? gtk_bin_get_child(GTK_BIN(c.inner))
                                        : c.inner);
    }
  }
}

Control* GtkDialogWindow::Find(int id) {
  for (Control& c : controls_) {
    if (c.spec->id == id) return &c;
  }
  return nullptr;
}

Control* GtkDialogWindow::FindCombo(int id) {
  Control* c = Find(id);
  return c != nullptr && (c->spec->kind == res::ControlKind::ComboBox ||
                          c->spec->kind == res::ControlKind::DropList)
             ? c
             : nullptr;
}

// A text a control already shows is not set again: a label set to any text
// measures it and asks the window to lay itself out again, and the panes are
// set at every frame, mostly to what they show. (GTK's entries already keep
// an unchanged text; the read-only panes are compared as set, before any
// conversion.)
void GtkDialogWindow::SetText(int id, std::string_view text) {
  Control* c = Find(id);
  if (c == nullptr) return;
  if (IsReadOnlyPane(*c->spec)) {
    // As a window text: up to the first zero byte.
    const std::string_view shown = text.substr(0, text.find('\0'));
    if (shown == c->paneText) return;
    c->paneText = std::string(shown);
    gtk_entry_set_text(GTK_ENTRY(c->inner), WithoutLineEnds(Cp949ToUtf8(shown)).c_str());
    return;
  }
  const std::string utf8 = Cp949ToUtf8(text);
  switch (c->spec->kind) {
    case res::ControlKind::DefPushButton:
    case res::ControlKind::PushButton:
      gtk_button_set_label(GTK_BUTTON(c->inner), MnemonicFromAmpersand(utf8).c_str());
      break;
    case res::ControlKind::Label:
      if (utf8 == gtk_label_get_text(GTK_LABEL(c->inner))) break;
      gtk_label_set_text(GTK_LABEL(c->inner), utf8.c_str());
      FitLabel(*c);
      break;
    case res::ControlKind::StaticPane:
      if (utf8 == gtk_label_get_text(GTK_LABEL(c->inner))) break;
      gtk_label_set_text(GTK_LABEL(c->inner), utf8.c_str());
      break;
    case res::ControlKind::Edit:
      gtk_entry_set_text(GTK_ENTRY(c->inner), utf8.c_str());
      break;
    case res::ControlKind::ComboBox:
      gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(c->inner))), utf8.c_str());
      break;
    case res::ControlKind::CheckBox:
      gtk_button_set_label(GTK_BUTTON(c->inner), MnemonicFromAmpersand(utf8).c_str());
      break;
    case res::ControlKind::DropList:  // shows its selected item only
    case res::ControlKind::Canvas:
    case res::ControlKind::List:
    case res::ControlKind::Icon:
      break;
  }
}

std::string GtkDialogWindow::GetText(int id, int bufferSize) {
  Control* c = Find(id);
  if (c == nullptr) return {};
  const char* utf8 = "";
  switch (c->spec->kind) {
    case res::ControlKind::DefPushButton:
    case res::ControlKind::PushButton:
    case res::ControlKind::CheckBox:
      utf8 = gtk_button_get_label(GTK_BUTTON(c->inner));
      break;
    case res::ControlKind::Label:
    case res::ControlKind::StaticPane:
      utf8 = gtk_label_get_text(GTK_LABEL(c->inner));
      break;
    case res::ControlKind::DropList: {
      const int index = gtk_combo_box_get_active(GTK_COMBO_BOX(c->inner));
      if (index < 0 || static_cast<std::size_t>(index) >= c->items.size()) return {};
      return TruncateCp949(c->items[static_cast<std::size_t>(index)], bufferSize);
    }
    case res::ControlKind::Canvas:
    case res::ControlKind::List:
      break;
    case res::ControlKind::Edit:
      if (IsReadOnlyPane(*c->spec)) return TruncateCp949(c->paneText, bufferSize);
      utf8 = gtk_entry_get_text(GTK_ENTRY(c->inner));
      break;
    case res::ControlKind::ComboBox:
      utf8 = gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(c->inner))));
      break;
    case res::ControlKind::Icon:
      break;
  }
  if (utf8 == nullptr) utf8 = "";
  std::string text = Utf8ToCp949(utf8);
  if (c->spec->kind == res::ControlKind::DefPushButton || c->spec->kind == res::ControlKind::PushButton ||
      c->spec->kind == res::ControlKind::CheckBox) {
    // Back from GTK's mnemonic marks to the access-key marks of the layout.
    std::string marked;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '_' && i + 1 < text.size() && text[i + 1] == '_') {
        marked.push_back('_');
        ++i;
      } else if (text[i] == '_') {
        marked.push_back('&');
      } else if (text[i] == '&') {
        marked += "&&";
      } else {
        marked.push_back(text[i]);
      }
    }
    text = std::move(marked);
  }
  return TruncateCp949(text, bufferSize);
}

void GtkDialogWindow::InsertComboRow(Control& c, int index, std::string_view text) {
  std::string note;
  if (rowsNoted_ && c.notes != nullptr && c.notes->notesFor) {
    const std::vector<std::string> lines = c.notes->notesFor({std::string(text)});
    if (!lines.empty()) note = ValidUtf8(lines.front());
  }
  gtk_combo_box_text_insert(GTK_COMBO_BOX_TEXT(c.inner), index, note.empty() ? nullptr : note.c_str(),
                            Cp949ToUtf8(text).c_str());
  c.items.insert(c.items.begin() + index, std::string(text));
}

void GtkDialogWindow::NoteComboRows() {
  if (rowsNoted_) return;
  rowsNoted_ = true;
  for (Control& c : controls_) {
    if (c.notes == nullptr || !c.notes->notesFor || c.items.empty()) continue;
    const std::vector<std::string> lines = c.notes->notesFor(c.items);
    // The note lives in the row's id column (GtkComboBoxText's second).
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(c.inner));
    GtkTreeIter row;
    bool more = gtk_tree_model_get_iter_first(model, &row) != FALSE;
    for (std::size_t i = 0; more && i < lines.size(); ++i) {
      if (!lines[i].empty()) {
        gtk_list_store_set(GTK_LIST_STORE(model), &row, 1, ValidUtf8(lines[i]).c_str(), -1);
      }
      more = gtk_tree_model_iter_next(model, &row) != FALSE;
    }
  }
}

int GtkDialogWindow::ComboInsertString(int id, int index, std::string_view text) {
  Control* c = FindCombo(id);
  if (c == nullptr) return -1;
  const int count = static_cast<int>(c->items.size());
  if (index == ui::kComboSortedPlace) {
    index = c->sorted ? static_cast<int>(ui::SortedComboIndex(c->items, text)) : count;
  } else if (index == -1) {
    index = count;
  }
  if (index < 0 || index > count) return -1;
  InsertComboRow(*c, index, text);
  return index;
}

int GtkDialogWindow::ComboSetCurSel(int id, int index) {
  Control* c = FindCombo(id);
  if (c == nullptr) return -1;
  // The program's selection is not the person's: no SelChange for it.
  ++selectingByProgram_;
  int result = index;
  if (index < 0 || static_cast<std::size_t>(index) >= c->items.size()) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(c->inner), -1);
    if (c->spec->kind == res::ControlKind::ComboBox) {
      gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(c->inner))), "");
    }
    result = -1;
  } else {
    gtk_combo_box_set_active(GTK_COMBO_BOX(c->inner), index);
  }
  --selectingByProgram_;
  return result;
}

int GtkDialogWindow::GetCurSel(int id) {
  if (Control* c = FindKind(id, res::ControlKind::List)) return ListGetCurSel(*c);
  Control* c = FindCombo(id);
  return c == nullptr ? -1 : gtk_combo_box_get_active(GTK_COMBO_BOX(c->inner));
}

int GtkDialogWindow::ComboFindStringExact(int id, std::string_view text) {
  Control* c = FindCombo(id);
  if (c == nullptr) return -1;
  for (std::size_t i = 0; i < c->items.size(); ++i) {
    if (c->items[i] == text) return static_cast<int>(i);
  }
  return -1;
}

void GtkDialogWindow::OnClicked(GtkButton* button, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  if (w->selectingByProgram_ > 0 || w->retired_) return;  // SetCheck, not a click
  w->dialog_.HandleCommand(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "kova-id")));
}

void GtkDialogWindow::OnSelChanged(GtkComboBox* combo, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  if (w->selectingByProgram_ > 0 || w->retired_) return;
  w->dialog_.HandleSelChange(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(combo), "kova-id")));
}

}  // namespace kova::gtkui
