#include "scheduler/window/TMainForm.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TMainForm"));
  setWindowTitle(QStringLiteral("Scheduler for VYR"));
  resize(436, 395);
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  auto* report = new QWidget(PageControl1);
  report->setObjectName(QStringLiteral("Report"));
  auto* reportLayout = new QVBoxLayout(report);
  Memo1 = new QPlainTextEdit(report);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  reportLayout->addWidget(Memo1);
  PageControl1->addTab(report, QStringLiteral("Report"));
  layout->addWidget(PageControl1);
}

void TMainForm::ClearReport() { Memo1->clear(); }

void TMainForm::AppendReportLine(const QString& line) { Memo1->appendPlainText(line); }

void TMainForm::BringForward() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  event->accept();
  emit CloseRequested();
}
