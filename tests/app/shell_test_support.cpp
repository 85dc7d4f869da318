/*
 * Helpers for tests with Qt: environment variables set for one scope, waiting while events are
 * still handled, and a record of Qt's warnings. The record is shared by the whole program, so only
 * one capture can be in use at a time.
 */
#include "shell_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <mutex>

TScopedEnv::TScopedEnv(const char* AName, const std::optional<std::string>& AValue) : FName(AName) {
  // The old value is copied before the change, which may invalidate the pointer getenv gave.
  if (const char* Old = std::getenv(AName)) FOld = Old;
  if (AValue)
    setenv(AName, AValue->c_str(), 1);
  else
    unsetenv(AName);
}

TScopedEnv::~TScopedEnv() {
  if (FOld)
    setenv(FName.c_str(), FOld->c_str(), 1);
  else
    unsetenv(FName.c_str());
}

bool ProcessEventsUntil(const std::function<bool()>& ACondition, std::chrono::milliseconds ATimeout) {
  QElapsedTimer Timer;
  Timer.start();
  // The condition is tested before the time, so one that already holds succeeds even with a
  // timeout of 0.
  while (!ACondition()) {
    if (Timer.elapsed() > ATimeout.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

void ProcessEventsFor(std::chrono::milliseconds ADuration) {
  QElapsedTimer Timer;
  Timer.start();
  while (Timer.elapsed() < ADuration.count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

namespace {
std::mutex CapturedMutex;
QStringList Captured;
QtMessageHandler PreviousHandler = nullptr;

void CaptureMessage(QtMsgType AType, const QMessageLogContext& AContext, const QString& AMessage) {
  if (AType == QtWarningMsg) {
    const std::lock_guard Lock(CapturedMutex);
    Captured << AMessage;
  }
  // Passes each message on, so captured warnings still reach the handler installed before.
  if (PreviousHandler) PreviousHandler(AType, AContext, AMessage);
}
}  // namespace

TWarningCapture::TWarningCapture() {
  Captured.clear();
  PreviousHandler = qInstallMessageHandler(CaptureMessage);
}

TWarningCapture::~TWarningCapture() { qInstallMessageHandler(PreviousHandler); }

QStringList TWarningCapture::Messages() const {
  const std::lock_guard Lock(CapturedMutex);
  return Captured;
}
