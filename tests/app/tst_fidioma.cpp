// The language chooser stores the language shown however it is closed.

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include "app/FIdioma.h"
#include "base/Registro.h"
#include "support/Entorno.h"

// Each data row opens the chooser in a new EntornoPrueba, may pick a language, closes the dialog
// one way and compares the saved Idioma key with the value expected.
class TstFIdioma : public QObject {
  Q_OBJECT
 private slots:
  void guardaElIdiomaElegido_data() {
    QTest::addColumn<QString>("elegido");  // "" leaves the list untouched
    QTest::addColumn<QString>("cierre");
    QTest::addColumn<QString>("guardado");
    QTest::newRow("marco sin tocar") << "" << "marco" << "1";
    QTest::newRow("aceptar sin tocar") << "" << "aceptar" << "1";
    QTest::newRow("catalan aceptado") << "Catalán" << "aceptar" << "0";
    QTest::newRow("catalan y escape") << "Catalán" << "escape" << "0";
  }
  void guardaElIdiomaElegido() {
    QFETCH(QString, elegido);
    QFETCH(QString, cierre);
    QFETCH(QString, guardado);
    EntornoPrueba entorno;
    FIdioma f;
    auto* combo = f.findChild<QComboBox*>(QStringLiteral("CIdioma"));
    QCOMPARE(combo->count(), 2);
    // The order in the list is not the stored value: Castellano is entry 0 but is saved as 1,
    // Catalán is entry 1 but is saved as 0.
    QCOMPARE(combo->itemText(0), QStringLiteral("Castellano"));
    QCOMPARE(combo->itemText(1), QStringLiteral("Catalán"));
    QCOMPARE(combo->currentText(), QStringLiteral("Castellano"));
    QCOMPARE(f.windowTitle(), QStringLiteral("Escoger IDIOMA"));
    // Queued before exec(), which blocks: the lambda runs inside the dialog's own loop. Closing
    // the dialog any earlier would leave exec() to show it again and wait with nobody to answer.
    QTimer::singleShot(0, &f, [&] {
      if (!elegido.isEmpty()) combo->setCurrentIndex(combo->findText(elegido));
      if (cierre == QLatin1String("aceptar"))
        QTest::mouseClick(f.findChild<QPushButton*>(QStringLiteral("BAceptar")), Qt::LeftButton);
      else if (cierre == QLatin1String("escape"))
        QTest::keyClick(&f, Qt::Key_Escape);
      else
        f.close();
    });
    f.exec();
    QCOMPARE(LeerClaveReg(QStringLiteral("Idioma")), guardado);
  }
};

QTEST_MAIN(TstFIdioma)
#include "tst_fidioma.moc"
