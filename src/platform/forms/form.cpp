// The form window: a QDialog with its controls, menus and timers, its modal loop and the
// keeping of modeless forms until they close.
#include <QDialog>
#include <QFont>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>

#include "platform/forms/forms.h"
#include "platform/forms/text_layout.h"

namespace velk::platform::forms {

namespace {

// Keeps a form's state in step with its QDialog, which Qt may delete before the form. Showing sets
// open_ and raises the count of open forms; the dialog's finished signal leads to closed(), which
// undoes both and fires FormClosed. If the dialog is destroyed instead, the state is undone
// without that event. Forms given to showKept() are owned by a list here, and a sweep posted to
// the event loop deletes those no longer open.
std::atomic<int32_t> formsOpen{0};

// Allocated once and never freed, so no form is destroyed by static destruction at process exit.
std::vector<std::unique_ptr<Form>>& keptForms() {
  static auto* kept = new std::vector<std::unique_ptr<Form>>;
  return *kept;
}

}  // namespace

struct Form::Window {
  // Turns null by itself when Qt deletes the dialog, which is why the methods below test dialog()
  // before using it.
  QPointer<QDialog> dialog;
};

namespace {
// Presses and releases on the form itself: a control under the mouse (even one that passes
// the event on to the form) keeps it.
class FormMouse : public QObject {
 public:
  // The dialog is the parent of this filter, so the filter goes away with it and needs no other
  // owner.
  FormMouse(QDialog* dialog, Form& form) : QObject(dialog), dialog_(dialog), form_(form) {
    dialog->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    bool press = event->type() == QEvent::MouseButtonPress;
    if (watched != dialog_ || (!press && event->type() != QEvent::MouseButtonRelease))
      return false;
    auto* e = static_cast<QMouseEvent*>(event);
    if (dialog_->childAt(e->pos())) return false;
    MouseEventArgs args;
    args.button = e->button() == Qt::LeftButton    ? MouseButton::Left
                  : e->button() == Qt::RightButton ? MouseButton::Right
                  : e->button() == Qt::MiddleButton ? MouseButton::Middle
                                                    : MouseButton::None;
    args.x = e->pos().x();
    args.y = e->pos().y();
    args.clicks = 1;
    const MouseHandler& handler = press ? form_.MouseDown : form_.MouseUp;
    if (handler) runHandler([&] { handler(args); });
    // Returning false lets the dialog handle the event as usual, even after a handler ran.
    return false;
  }

 private:
  QDialog* dialog_;
  Form& form_;
};
}  // namespace

int32_t openFormCount() { return formsOpen.load(); }

Form::Form(std::string name, Text title, int32_t localId, Rect size)
    : name_(std::move(name)), english_(localId == 9), window_(std::make_unique<Window>()) {
  auto* dialog = new QDialog;
  window_->dialog = dialog;
  dialog->setObjectName(QString::fromStdString(name_));
  dialog->setWindowTitle(QString::fromUtf8(tr(title)));
  dialog->resize(size.width, size.height);
  QObject::connect(dialog, &QDialog::finished, dialog, [this] { closed(); });
  new FormMouse(dialog, *this);
  // Deleted with its owner's window: no handler runs on a form whose owner is going away.
  QObject::connect(dialog, &QObject::destroyed, [this] {
    if (open_) --formsOpen;
    open_ = false;
  });
}

Form::~Form() {
  // Closing here would call back into a form that is going away.
  if (window_->dialog) {
    // This also cuts the destroyed connection made in the constructor, so the open count has to be
    // lowered by hand before the delete.
    QObject::disconnect(window_->dialog, nullptr, nullptr, nullptr);
    if (open_) --formsOpen;
    open_ = false;
    delete window_->dialog.data();
  }
}

QDialog* Form::dialog() const { return window_->dialog; }

ContextMenu& Form::addContextMenu(std::string name) {
  menus_.push_back(std::make_unique<ContextMenu>(*this, std::move(name)));
  return *menus_.back();
}

Timer& Form::addTimer(std::string name) {
  timers_.push_back(std::make_unique<Timer>(*this, std::move(name)));
  return *timers_.back();
}

void Form::setFont(const std::string& family, double points) {
  QDialog* d = dialog();
  if (!d) return;
  QFont font(QString::fromStdString(family));
  font.setPointSizeF(points);
  d->setFont(font);
}

void Form::setFixedDialog() {
  QDialog* d = dialog();
  if (!d) return;
  d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Freezes the size the dialog has at this call; a resize meant to count must come earlier.
  d->setFixedSize(d->size());
}

void Form::setSizableDialog(int minimumWidth, int minimumHeight) {
  QDialog* d = dialog();
  if (!d) return;
  d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                    Qt::WindowCloseButtonHint);
  d->setMinimumSize(minimumWidth, minimumHeight);
  d->setSizeGripEnabled(true);
}

int64_t Form::nativeHandle() const {
  QDialog* d = dialog();
  return d ? static_cast<int64_t>(d->winId()) : 0;
}

void Form::setTopMost(bool on) {
  if (QDialog* d = dialog()) d->setWindowFlag(Qt::WindowStaysOnTopHint, on);
}

void Form::setOwner(Form* owner) {
  owner_ = owner;
  QDialog* d = dialog();
  if (!d) return;
  Qt::WindowFlags flags = d->windowFlags();
  // The flags are passed again because setParent() without them would reset them and embed the
  // dialog in its owner as a plain child. As a Qt child, the dialog is deleted together with the
  // owner's dialog.
  d->setParent(owner ? owner->dialog() : nullptr, flags);
}

void Form::showModal() {
  QDialog* d = dialog();
  if (!d) return;
  if (!loaded_) {
    loaded_ = true;
    runHandler(Load);
    if (QDialog* shown = dialog()) detail::fitToTexts(shown);
  }
  if (!d) return;
  open_ = true;
  ++formsOpen;
  d->exec();
}

void Form::showModeless() {
  QDialog* d = dialog();
  if (!d) return;
  if (!loaded_) {
    // Set before Load runs, so a show made from inside the handler does not fire Load a second
    // time.
    loaded_ = true;
    runHandler(Load);
    if (QDialog* shown = dialog()) detail::fitToTexts(shown);
  }
  // A form shown again after hide() is still open, so it must not be counted twice.
  if (!open_) {
    open_ = true;
    ++formsOpen;
  }
  d->show();
}

void Form::hide() {
  // Does not go through done(), so closed() is not called: the form stays open and counted, and
  // FormClosed does not fire.
  if (QDialog* d = dialog()) d->hide();
}

void Form::close() {
  if (QDialog* d = dialog()) d->done(QDialog::Rejected);
  // done() on a form never shown emits finished too.
}

void Form::closed() {
  // Ignores a finished signal from a form that is not open. With open_ cleared before FormClosed
  // runs, the handler sees isOpen() false, and a close() made in it does not fire the event again.
  if (!open_) return;
  open_ = false;
  --formsOpen;
  runHandler(FormClosed);
}

void showKept(std::unique_ptr<Form> form) {
  if (!form) return;
  Form* shown = form.get();
  keptForms().push_back(std::move(form));
  // Deleted on the next turn of the loop after it closed, never inside its own handler.
  auto sweep = [] {
    auto& kept = keptForms();
    // Closed forms are collected here and destroyed when the sweep returns, so no form destructor
    // runs while the list is being walked. With A open and B closed, B moves here, A stays, and
    // erase() already yields the next position.
    std::vector<std::unique_ptr<Form>> done;
    for (auto it = kept.begin(); it != kept.end();) {
      if (!(*it)->isOpen()) {
        done.push_back(std::move(*it));
        it = kept.erase(it);
      } else {
        ++it;
      }
    }
  };
  if (QDialog* d = shown->dialog()) {
    QObject::connect(d, &QDialog::finished, [sweep] { QTimer::singleShot(0, sweep); });
    // A dialog deleted along with its owner's may never emit finished, so its form is swept from
    // this signal.
    QObject::connect(d, &QObject::destroyed, [sweep] { QTimer::singleShot(0, sweep); });
  }
  shown->showModeless();
}

}  // namespace velk::platform::forms
