// Alt and a letter on the dialogs' buttons: the letters the program chooses as a dialog is
// shown, unique within it, after the ones its captions already mark; the options accepted with
// Alt+A as a user types it; dialogs wide enough for their titles.

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "app/Mnemonicos.h"
#include "base/Registro.h"
#include "documents/FOpciones.h"
#include "support/Entorno.h"

// A dialog that, like several of the program's, takes its title from the catalogue as it is
// shown and then fixes its size.
class DialogoTituloAlMostrar : public QDialog {
 public:
  explicit DialogoTituloAlMostrar(const QString& titulo) : m_titulo(titulo) {}

 protected:
  void showEvent(QShowEvent* e) override {
    if (!m_titulo.isEmpty()) {
      setWindowTitle(m_titulo);
      adjustSize();
      setFixedSize(size());
    }
    QDialog::showEvent(e);
  }

 private:
  QString m_titulo;
};

class TstMnemonicosDialogos : public QObject {
  Q_OBJECT
  QTemporaryDir m_sane;

 private slots:
  void initTestCase() {
    // No scanner: the options can be accepted with nothing but their folder.
    QVERIFY(ConfigurarSane(m_sane.path(), false));
    InstalarMnemonicosDialogos();
  }

  void letrasUnicas() {
    QDialog d;
    auto* capa = new QHBoxLayout(&d);
    auto* etiqueta = new QLabel(QStringLiteral("&Nom:"), &d);
    auto* campo = new QLineEdit(&d);
    etiqueta->setBuddy(campo);
    QPushButton* botones[] = {new QPushButton(QStringLiteral("Buscar..."), &d),
                              new QPushButton(QStringLiteral("Buscar més"), &d),
                              new QPushButton(QStringLiteral("No"), &d),
                              new QPushButton(QStringLiteral("&Tancar"), &d),
                              new QPushButton(QStringLiteral("A && B"), &d)};
    auto* marca = new QCheckBox(QStringLiteral("Tots"), &d);
    capa->addWidget(etiqueta);
    capa->addWidget(campo);
    for (QPushButton* b : botones) capa->addWidget(b);
    capa->addWidget(marca);
    d.show();
    QCOMPARE(botones[0]->text(), QStringLiteral("&Buscar..."));
    QCOMPARE(botones[1]->text(), QStringLiteral("Buscar &més"));
    // "n" is the label's, "o" is free.
    QCOMPARE(botones[2]->text(), QStringLiteral("N&o"));
    QCOMPARE(botones[3]->text(), QStringLiteral("&Tancar"));
    QCOMPARE(botones[4]->text(), QStringLiteral("A && B"));
    // "t" is taken by "Tancar" and "o" by "No": the next free letter of the word.
    QCOMPARE(marca->text(), QStringLiteral("Tot&s"));
    // Shown again, nothing is marked twice.
    d.hide();
    d.show();
    QCOMPARE(botones[0]->text(), QStringLiteral("&Buscar..."));
  }

  // The options' own buttons: Alt+A accepts, Alt+C cancels, the folder button its own letter.
  void opciones() {
    EntornoPrueba entorno{0};
    QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), entorno.Carpeta()));
    FOpciones f;
    QStringList textos;
    QTimer::singleShot(0, &f, [&] {
      for (const char* nombre : {"BAceptar", "BCancelar", "BCarpetaSoporte"})
        textos.append(f.findChild<QPushButton*>(QLatin1String(nombre))->text());
      f.reject();
    });
    f.exec();
    QCOMPARE(textos, (QStringList{QStringLiteral("&Acceptar"), QStringLiteral("&Cancel.lar"),
                                  QStringLiteral("Ca&rpeta...")}));
    QCOMPARE(QKeySequence::mnemonic(textos.first()), QKeySequence(Qt::ALT | Qt::Key_A));
  }

  // A long title is not cut: a box or a dialog opens at least as wide as the title bar needs,
  // and never wider than the screen, however long the title.
  void anchoDelTitulo() {
    const QString largo = QStringLiteral("Restauració de la còpia de seguretat de l'arxiu de "
                                         "documents de l'oficina");
    QFont negrita = QApplication::font();
    negrita.setBold(true);
    const int pantalla = QApplication::primaryScreen()->availableGeometry().width();
    for (const QString& titulo : {largo, largo.repeated(20)}) {
      const int cal = qMin(QFontMetrics(negrita).horizontalAdvance(titulo) + 100, pantalla);
      int anchoCaja = 0;
      QMessageBox caja(QMessageBox::Question, titulo, QStringLiteral("Continuar?"),
                       QMessageBox::Yes | QMessageBox::No);
      QTimer::singleShot(0, &caja, [&] {
        anchoCaja = caja.width();
        caja.reject();
      });
      caja.exec();
      QVERIFY2(anchoCaja >= cal && anchoCaja <= pantalla, qPrintable(QString::number(anchoCaja)));
      // A dialog laid out freely, one whose layout fixes its size, one with a fixed size of its
      // own, one given its title and its fixed size as it is shown.
      for (int forma = 0; forma < 4; ++forma) {
        DialogoTituloAlMostrar d(forma == 3 ? titulo : QString());
        if (forma != 3) d.setWindowTitle(titulo);
        auto* capa = new QVBoxLayout(&d);
        capa->addWidget(new QLabel(QStringLiteral("Sí"), &d));
        if (forma == 1) capa->setSizeConstraint(QLayout::SetFixedSize);
        if (forma == 2) d.setFixedSize(d.sizeHint());
        d.show();
        QVERIFY2(d.width() >= cal && d.width() <= pantalla,
                 qPrintable(QStringLiteral("%1: %2").arg(forma).arg(d.width())));
      }
      // Shown again, the box keeps its width.
      QTimer::singleShot(0, &caja, [&] {
        anchoCaja = caja.width();
        caja.reject();
      });
      caja.exec();
      QVERIFY(anchoCaja >= cal && anchoCaja <= pantalla);
    }
  }
};

QTEST_MAIN(TstMnemonicosDialogos)
#include "tst_mnemonicosdialogos.moc"
