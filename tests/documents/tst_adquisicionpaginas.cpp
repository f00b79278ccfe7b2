// "Adquirir" for a document of several pages, and the choice of the paper source on the options
// screen, against SANE's test backend set to one device that sends each page after a fifth of
// a second: from the feeder every sheet until it is empty (ten), bounded by the document's
// room; from the glass one page; a full document refused; a stop between sheets keeping the
// whole pages; the options offering the sources in the user's words and storing the device's.

#include <QComboBox>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include "app/ModuloMain.h"
#include "base/Registro.h"
#include "documents/Adquisicion.h"
#include "documents/FOpciones.h"
#include "documents/VigiaModales.h"
#include "support/Entorno.h"

class TstAdquisicionPaginas : public QObject {
  Q_OBJECT

  QTemporaryDir m_config;
  std::unique_ptr<EntornoPrueba> m_entorno;
  QString m_paginas;

  static const QString Alimentador;

 private slots:
  void initTestCase() {
    QVERIFY(ConfigurarSane(m_config.path(), true,
                           "number_of_devices 1\nresolution 50\nread-delay true\n"
                           "read-delay-duration 200000\n"));
  }

  void init() {
    m_entorno = std::make_unique<EntornoPrueba>(0);
    m_paginas = m_entorno->Carpeta() + QStringLiteral("/paginas");
    QVERIFY(QDir().mkpath(m_paginas));
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainDev"), QStringLiteral("test:0")));
    QVERIFY(GrabarClaveReg(QStringLiteral("TwainRes"), QStringLiteral("Lliure")));
    QVERIFY(GrabarClaveReg(QStringLiteral("ImgTwain"), QStringLiteral("99")));
  }
  void cleanup() { m_entorno.reset(); }

  // The source of the settings decides: the feeder gives its sheets until it is empty, or as
  // many as the document has room for; the glass one page; an unset source is the device's own
  // (the glass).
  void paginasSegunElOrigen_data() {
    QTest::addColumn<QString>("origen");
    QTest::addColumn<int>("existentes");
    QTest::addColumn<int>("paginas");
    QTest::newRow("alimentador") << Alimentador << 0 << 10;
    QTest::newRow("alimentador, document gairebé ple") << Alimentador << 1020 << 3;
    QTest::newRow("vidre") << "Flatbed" << 5 << 1;
    QTest::newRow("sense origen triat") << "-1" << 0 << 1;
    QTest::newRow("l'escàner no n'ofereix") << "-2" << 0 << 1;
  }
  void paginasSegunElOrigen() {
    QFETCH(QString, origen);
    QFETCH(int, existentes);
    QFETCH(int, paginas);
    QVERIFY(GrabarClaveReg(ClaveOrigen, origen));
    VigiaModales vigia;
    QStringList lineas;
    vigia.AlEscaneo = [&](QWidget* w) {
      auto* reloj = new QTimer(w);
      auto* linea = w->findChild<QLabel*>(QStringLiteral("NTexto"));
      QObject::connect(reloj, &QTimer::timeout, w, [&lineas, linea] {
        if (lineas.isEmpty() || lineas.last() != linea->text()) lineas.append(linea->text());
      });
      reloj->start(20);
    };
    Adquisicion adquisicion(nullptr);
    const ResultadoPaginas r = adquisicion.AdquirirPaginasDeEscaner(nullptr, m_paginas, existentes);
    QCOMPARE(r.Estado, EstadoAdquisicion::Correcta);
    QCOMPARE(r.Paginas.size(), paginas);
    for (const PaginaNueva& p : r.Paginas) {
      QVERIFY(p.Fichero.startsWith(m_paginas));
      QCOMPARE(QImageReader(p.Fichero).size(), QSize(157, 196));
      QVERIFY(p.Texto.isEmpty() && p.Palabras.isEmpty());
    }
    // Only the busy window, no message.
    QCOMPARE(vigia.Vistas.size(), 1);
    QVERIFY(!lineas.isEmpty());
    QCOMPARE(lineas.first(), QStringLiteral("Escanejant la pàgina 1 amb l'escàner test:0..."));
    if (paginas > 2)
      QVERIFY2(lineas.contains(QStringLiteral("Escanejant la pàgina 2 amb l'escàner test:0...")),
               qPrintable(lineas.join('|')));
  }

  void documentPle() {
    QVERIFY(GrabarClaveReg(ClaveOrigen, Alimentador));
    VigiaModales vigia;
    Adquisicion adquisicion(nullptr);
    const ResultadoPaginas r = adquisicion.AdquirirPaginasDeEscaner(nullptr, m_paginas, 1023);
    QCOMPARE(r.Estado, EstadoAdquisicion::Fallida);
    QVERIFY(r.Paginas.isEmpty());
    QCOMPARE(vigia.Vistas.size(), 1);
    QCOMPARE(vigia.Vistas.first().Texto,
             QStringLiteral("Un document té com a màxim 1023 pàgines: no n'hi caben més."));
    QCOMPARE(vigia.Vistas.first().Icono, QMessageBox::Critical);
    QVERIFY(QDir(m_paginas).isEmpty());
  }

  // Stop while the third sheet is read: the whole pages before it are the result.
  void paradaConservaLasHojasEnteras() {
    QVERIFY(GrabarClaveReg(ClaveOrigen, Alimentador));
    VigiaModales vigia;
    vigia.AlEscaneo = [](QWidget* w) {
      auto* reloj = new QTimer(w);
      auto* linea = w->findChild<QLabel*>(QStringLiteral("NTexto"));
      QObject::connect(reloj, &QTimer::timeout, w, [w, linea] {
        // From the third page on: a busy machine may let the clock skip a page.
        static const QRegularExpression pagina(QStringLiteral("pàgina (\\d+)"));
        const QRegularExpressionMatch m = pagina.match(linea->text());
        auto* boton = w->findChild<QPushButton*>(QStringLiteral("BCancelar"));
        if (m.hasMatch() && m.captured(1).toInt() >= 3 && boton->isEnabled()) boton->click();
      });
      reloj->start(10);
    };
    Adquisicion adquisicion(nullptr);
    const ResultadoPaginas r = adquisicion.AdquirirPaginasDeEscaner(nullptr, m_paginas, 0);
    QCOMPARE(r.Estado, EstadoAdquisicion::Correcta);
    QVERIFY2(r.Paginas.size() >= 2 && r.Paginas.size() < 10,
             qPrintable(QString::number(r.Paginas.size())));
    QCOMPARE(QDir(m_paginas).entryList(QDir::Files).size(), r.Paginas.size());
    for (const PaginaNueva& p : r.Paginas) QVERIFY(!QImageReader(p.Fichero).read().isNull());
    QCOMPARE(vigia.Vistas.size(), 1);
  }

  // The options offer the chosen scanner's sources in the user's words, after the image type;
  // the device's name is stored and comes back selected.
  void origenEnLasOpciones() {
    // Each round finds the previous round's choice selected, chooses the other and stores it.
    const QStringList textos{QStringLiteral("Vidre de l'escàner"),
                             QStringLiteral("Alimentador automàtic")};
    const QStringList noms{QStringLiteral("Flatbed"), Alimentador};
    QVERIFY(GrabarClaveReg(ClaveOrigen, QStringLiteral("-1")));
    for (int ronda = 0; ronda < 3; ++ronda) {
      const int tria = (ronda + 1) % 2;
      FOpciones f;
      QTimer::singleShot(0, &f, [&] {
        // A failed check leaves the lambda early: the dialog is closed all the same.
        const auto cierre = qScopeGuard([&f] {
          if (f.isVisible()) f.reject();
        });
        auto* origen = f.findChild<QComboBox*>(QStringLiteral("CIdOrigen"));
        QVERIFY(origen && origen->isEnabled());
        QCOMPARE(f.findChild<QLabel*>(QStringLiteral("Label9"))->text(),
                 QStringLiteral("Origen del paper:"));
        QCOMPARE(f.findChild<QComboBox*>(QStringLiteral("CIdTipoImg"))->nextInFocusChain(),
                 origen);
        QStringList vistos;
        for (int i = 0; i < origen->count(); ++i) vistos.append(origen->itemText(i));
        QCOMPARE(vistos, textos);
        // With nothing stored the device's own source is selected, whichever it is now.
        if (ronda > 0) QCOMPARE(origen->currentText(), textos.at(1 - tria));
        QVERIFY(origen->currentIndex() >= 0);
        origen->setCurrentIndex(tria);
        QCOMPARE(f.Origen(), noms.at(tria));
        auto* unidad = f.findChild<QComboBox*>(QStringLiteral("DriveSec"));
        if (unidad->isEnabled() && unidad->currentIndex() < 0) unidad->setCurrentIndex(0);
        QTest::mouseClick(f.findChild<QPushButton*>(QStringLiteral("BAceptar")), Qt::LeftButton);
      });
      QCOMPARE(f.exec(), int(QDialog::Accepted));
      QCOMPARE(LeerClaveReg(ClaveOrigen), noms.at(tria));
    }
  }
};

const QString TstAdquisicionPaginas::Alimentador = QStringLiteral("Automatic Document Feeder");

QTEST_MAIN(TstAdquisicionPaginas)
#include "tst_adquisicionpaginas.moc"
