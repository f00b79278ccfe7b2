// The entry field behaviour on real line edits: typed keys as the key filter says, Enter to the
// screen, the focus selecting the text, and the keys the filter has no say over.

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include "ui/RutinasCampos.h"

namespace {

// A screen with two entry fields; it counts the keys that reach it from its children.
class PantallaPrueba : public QWidget {
 public:
  PantallaPrueba() {
    auto* capa = new QVBoxLayout(this);
    // Qt chains Tab stops in the order widgets are created, so making this field before the second
    // is what lets Tab go from the first to the second and Backtab come back.
    m_primero = new QLineEdit(this);
    m_segundo = new QLineEdit(this);
    m_primero->setObjectName(QStringLiteral("TPrimero"));
    m_segundo->setObjectName(QStringLiteral("TSegundo"));
    capa->addWidget(m_primero);
    capa->addWidget(m_segundo);
  }
  QLineEdit* m_primero;
  QLineEdit* m_segundo;
  // Key codes in order of arrival. The list is never emptied, so a check must name what has come
  // in since init built the screen.
  QList<int> m_teclasRecibidas;

 protected:
  // A key gets here when the focused field ignores it and Qt offers it to the parent. The base
  // handler is not called, so the key is noted and goes no further.
  void keyPressEvent(QKeyEvent* evento) override { m_teclasRecibidas.append(evento->key()); }
};

// Types the text key by key as a keyboard would, the key code being the character's capital as
// Qt numbers keys. QTest::keyClicks knows ASCII only, and the filter has rules for "ñ" and "ç".
void Teclear(QWidget* campo, const QString& texto) {
  // No Shift is sent even for a capital: the "B" of "aB-." arrives as Key_B with the text "B", so
  // the case is carried by the text alone. For "ñ" (U+00F1) the key code is that of "Ñ" (U+00D1).
  for (QChar c : texto)
    QTest::sendKeyEvent(QTest::Click, campo, Qt::Key(c.toUpper().unicode()), QString(c),
                        Qt::NoModifier);
}

// Commits finished text with an empty preedit string, the way an input method delivers a composed
// accent. There is no key event at all, so a filter that watched only key presses would let it
// through. sendEvent returns after delivery, so the caller can compare the text at once.
void Confirmar(QLineEdit* campo, const QString& texto) {
  QInputMethodEvent evento(QString(), {});
  evento.setCommitString(texto);
  QApplication::sendEvent(campo, &evento);
}

}  // namespace

// QtTest runs init and cleanup around each data row as well as each plain test, so a filter
// installed for one mode is gone with its field before the next row installs another.
class PruebaCampoEntrada : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void TeclearSegunModo_data();
  void TeclearSegunModo();
  void TeclaDescartadaNoLlegaAlCampo();
  void EnterLlamaALaPantalla_data();
  void EnterLlamaALaPantalla();
  void RetrocesoYSuprimir_data();
  void RetrocesoYSuprimir();
  void AtajosSiguenFuncionando();
  void PegarNoSeFiltra();
  void TabYEscapeSiguenSuCamino();
  void FocoSeleccionaElTexto();
  void SalirSoloAlCambiarDeCampo();
  void MetodoEntradaSeFiltra_data();
  void MetodoEntradaSeFiltra();
  void CampoDeSoloLectura();
  void LongitudMaximaRespetada();

 private:
  PantallaPrueba* m_pantalla = nullptr;
};

void PruebaCampoEntrada::init() {
  m_pantalla = new PantallaPrueba;
  m_pantalla->show();
  // The order matters: a window has to be on display and active before a child can really hold the
  // focus. The waits let the window system catch up, since show and activateWindow merely ask for
  // it.
  QVERIFY(QTest::qWaitForWindowExposed(m_pantalla));
  m_pantalla->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(m_pantalla));
  m_pantalla->m_primero->setFocus();
  QTRY_VERIFY(m_pantalla->m_primero->hasFocus());
}

void PruebaCampoEntrada::cleanup() {
  // The layout and both fields are children of the screen and go with it.
  delete m_pantalla;
  m_pantalla = nullptr;
}

void PruebaCampoEntrada::TeclearSegunModo_data() {
  QTest::addColumn<int>("modo");
  QTest::addColumn<QString>("teclas");
  QTest::addColumn<QString>("queda");
  // The letters, the point and the space are dropped, while the digits and the minus sign stay.
  QTest::newRow("0 numero") << 0 << "12a.b-3 "
                            << "12-3";
  // Mode 1 turns the point into a comma and keeps a typed comma, so "1.5,2x" loses just its "x".
  // Mode 6 below is the mirror image, with the comma becoming a point.
  QTest::newRow("1 coma") << 1 << "1.5,2x"
                          << "1,5,2";
  QTest::newRow("2 fecha") << 2 << "5/3-a/24"
                           << "5/3/24";
  // "ñ" and "ç" become capitals but "á" stays small, so a plain toUpper over the whole text would
  // fail this row.
  QTest::newRow("3 mayusculas") << 3 << QStringLiteral("añ ç1á") << QStringLiteral("AÑ Ç1á");
  QTest::newRow("4 mayusculas") << 4 << QStringLiteral("añ") << QStringLiteral("AÑ");
  // Here the hyphen and the space are dropped, whereas "@" and digits pass.
  QTest::newRow("5 codigo") << 5 << "ab-@ 1z"
                            << "AB@1Z";
  QTest::newRow("6 punto") << 6 << "1,5.2"
                           << "1.5.2";
  QTest::newRow("7 libre") << 7 << "a/b c"
                           << "a/b c";
  QTest::newRow("9 sin filtro") << 9 << "aB-."
                                << "aB-.";
}

void PruebaCampoEntrada::TeclearSegunModo() {
  QFETCH(int, modo);
  QFETCH(QString, teclas);
  QFETCH(QString, queda);
  QLineEdit* campo = m_pantalla->m_primero;
  CampoEntrada::Instalar(campo, qint16(modo));
  // textEdited fires for edits made by the user and not for setText, so a filter that wrote its
  // converted character with setText would leave the count short. For "1.5,2x" six keys give five
  // signals, one per character of "1,5,2".
  QSignalSpy editado(campo, &QLineEdit::textEdited);
  Teclear(campo, teclas);
  QCOMPARE(campo->text(), queda);
  QCOMPARE(campo->cursorPosition(), int(queda.size()));
  // Every character that reached the field, changed or not, is an edit the screen can see.
  QCOMPARE(editado.count(), int(queda.size()));
}

void PruebaCampoEntrada::TeclaDescartadaNoLlegaAlCampo() {
  QLineEdit* campo = m_pantalla->m_primero;
  campo->setText(QStringLiteral("12"));
  // With the cursor between the two digits, both a stray insertion and a cursor jump would show.
  campo->setCursorPosition(1);
  CampoEntrada::Instalar(campo, 0);
  QSignalSpy cambios(campo, &QLineEdit::textChanged);
  QTest::keyClicks(campo, QStringLiteral("x."));
  QCOMPARE(campo->text(), QStringLiteral("12"));
  QCOMPARE(campo->cursorPosition(), 1);
  QCOMPARE(cambios.count(), 0);
  // A dropped key has to be consumed. If the filter merely ignored it, Qt would offer it to the
  // parent and it would be listed here.
  QVERIFY(m_pantalla->m_teclasRecibidas.isEmpty());
}

void PruebaCampoEntrada::EnterLlamaALaPantalla_data() {
  QTest::addColumn<int>("modo");
  QTest::addColumn<int>("tecla");
  // Tells whether the line edit itself still sees Enter, measured by its returnPressed signal. The
  // screen's callback is expected once in either case; of the modes listed, 9 is the one that lets
  // the key go on to the field.
  QTest::addColumn<bool>("llegaAlCampo");
  QTest::newRow("0 return") << 0 << int(Qt::Key_Return) << false;
  QTest::newRow("3 return") << 3 << int(Qt::Key_Return) << false;
  QTest::newRow("3 enter del teclado numerico") << 3 << int(Qt::Key_Enter) << false;
  QTest::newRow("7 return") << 7 << int(Qt::Key_Return) << false;
  QTest::newRow("9 return") << 9 << int(Qt::Key_Return) << true;
}

void PruebaCampoEntrada::EnterLlamaALaPantalla() {
  QFETCH(int, modo);
  QFETCH(int, tecla);
  QFETCH(bool, llegaAlCampo);
  QLineEdit* campo = m_pantalla->m_primero;
  campo->setText(QStringLiteral("ABC"));
  int llamadas = 0;
  QString textoEnLaLlamada;
  CampoEntrada::Instalar(campo, qint16(modo), [&] {
    ++llamadas;
    // The text is copied during the call, which shows that the callback finds the content intact,
    // and not just that it is intact afterwards.
    textoEnLaLlamada = campo->text();
  });
  QSignalSpy retorno(campo, &QLineEdit::returnPressed);
  QTest::keyClick(campo, Qt::Key(tecla));
  QCOMPARE(llamadas, 1);
  QCOMPARE(textoEnLaLlamada, QStringLiteral("ABC"));
  QCOMPARE(campo->text(), QStringLiteral("ABC"));
  QCOMPARE(retorno.count(), llegaAlCampo ? 1 : 0);
}

void PruebaCampoEntrada::RetrocesoYSuprimir_data() {
  QTest::addColumn<int>("modo");
  QTest::addColumn<int>("tecla");
  QTest::addColumn<QString>("queda");
  // Seven modes by two keys make fourteen rows. From "123", Backspace with the cursor at 3 leaves
  // "12", and Delete with the cursor at 1 takes the "2" and leaves "13".
  for (int modo : {0, 1, 2, 3, 5, 6, 7}) {
    QTest::addRow("%d retroceso", modo) << modo << int(Qt::Key_Backspace) << "12";
    QTest::addRow("%d suprimir", modo) << modo << int(Qt::Key_Delete) << "13";
  }
}

void PruebaCampoEntrada::RetrocesoYSuprimir() {
  QFETCH(int, modo);
  QFETCH(int, tecla);
  QFETCH(QString, queda);
  QLineEdit* campo = m_pantalla->m_primero;
  campo->setText(QStringLiteral("123"));
  campo->setCursorPosition(tecla == Qt::Key_Backspace ? 3 : 1);
  CampoEntrada::Instalar(campo, qint16(modo));
  // The text each key carries on X11: Delete types the character 127.
  const QString texto = tecla == Qt::Key_Backspace ? QStringLiteral("\b") : QStringLiteral("\x7f");
  // The text is passed by hand because a filter that judged keys by their text alone would take
  // these control characters for unwanted ones and swallow the key.
  QTest::sendKeyEvent(QTest::Click, campo, Qt::Key(tecla), texto, Qt::NoModifier);
  QCOMPARE(campo->text(), queda);
}

void PruebaCampoEntrada::AtajosSiguenFuncionando() {
  QLineEdit* campo = m_pantalla->m_primero;
  campo->setText(QStringLiteral("123"));
  campo->setCursorPosition(3);
  // Mode 0 drops typed letters, so A, Z, C and V can work below only if the filter lets Ctrl
  // combinations past.
  CampoEntrada::Instalar(campo, 0);
  // Ctrl+A selects everything, the next digit replaces it, Ctrl+Z undoes that.
  QTest::keyClick(campo, Qt::Key_A, Qt::ControlModifier);
  QCOMPARE(campo->selectedText(), QStringLiteral("123"));
  QTest::keyClick(campo, Qt::Key_7);
  QCOMPARE(campo->text(), QStringLiteral("7"));
  QTest::keyClick(campo, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(campo->text(), QStringLiteral("123"));
  // Ctrl+C then Ctrl+V through the clipboard.
  QTest::keyClick(campo, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(campo, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("123"));
  // End also removes the selection left by Ctrl+A. Without it the paste would replace "123" with
  // itself and the result would be "123", not "123123".
  QTest::keyClick(campo, Qt::Key_End);
  QTest::keyClick(campo, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(campo->text(), QStringLiteral("123123"));
}

void PruebaCampoEntrada::PegarNoSeFiltra() {
  // Pasted text is left to the screen's validation on Enter and on leaving the field.
  QLineEdit* campo = m_pantalla->m_primero;
  CampoEntrada::Instalar(campo, 0);
  QApplication::clipboard()->setText(QStringLiteral("12ab"));
  QTest::keyClick(campo, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(campo->text(), QStringLiteral("12ab"));
}

void PruebaCampoEntrada::TabYEscapeSiguenSuCamino() {
  QLineEdit* campo = m_pantalla->m_primero;
  CampoEntrada::Instalar(campo, 0);
  CampoEntrada::Instalar(m_pantalla->m_segundo, 5);
  // The line edit has no use for Escape or F5, so both must climb to the screen, and be recorded
  // there in that order.
  QTest::keyClick(campo, Qt::Key_Escape);
  QCOMPARE(m_pantalla->m_teclasRecibidas, QList<int>{Qt::Key_Escape});
  QTest::keyClick(campo, Qt::Key_F5);
  QCOMPARE(m_pantalla->m_teclasRecibidas, (QList<int>{Qt::Key_Escape, Qt::Key_F5}));
  QTest::keyClick(campo, Qt::Key_Tab);
  QTRY_VERIFY(m_pantalla->m_segundo->hasFocus());
  // Qt reports Shift+Tab as a key of its own, Key_Backtab, with Shift still set.
  QTest::keyClick(m_pantalla->m_segundo, Qt::Key_Backtab, Qt::ShiftModifier);
  QTRY_VERIFY(campo->hasFocus());
  QCOMPARE(campo->text(), QString());
}

void PruebaCampoEntrada::FocoSeleccionaElTexto() {
  QLineEdit* segundo = m_pantalla->m_segundo;
  segundo->setText(QStringLiteral("FACTURES"));
  segundo->setCursorPosition(2);
  CampoEntrada::Instalar(segundo, 3);
  QTest::keyClick(m_pantalla->m_primero, Qt::Key_Tab);
  QTRY_COMPARE(segundo->selectedText(), QStringLiteral("FACTURES"));
  // The next key replaces the whole content.
  QTest::keyClicks(segundo, QStringLiteral("x"));
  // The capital shows that the replacing key went through the mode 3 filter too.
  QCOMPARE(segundo->text(), QStringLiteral("X"));
}

void PruebaCampoEntrada::SalirSoloAlCambiarDeCampo() {
  QLineEdit* campo = m_pantalla->m_primero;
  int salidas = 0;
  // The third argument, the Enter callback, is left empty; the fourth is called when the field is
  // left.
  CampoEntrada::Instalar(campo, 2, {}, [&] { ++salidas; });
  // A message box, another window or a context menu taking the focus is not leaving the field.
  for (Qt::FocusReason razon : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
    // These events are made by hand, so the field keeps the real focus throughout and the setFocus
    // further down is a true change of field.
    QFocusEvent fuera(QEvent::FocusOut, razon);
    QApplication::sendEvent(campo, &fuera);
  }
  QCOMPARE(salidas, 0);
  m_pantalla->m_segundo->setFocus(Qt::TabFocusReason);
  QTRY_COMPARE(salidas, 1);
  // Coming back to the field must not count. The total therefore goes from 1 to 2 on the second
  // exit, this time with the mouse as the reason.
  campo->setFocus(Qt::MouseFocusReason);
  QTRY_VERIFY(campo->hasFocus());
  m_pantalla->m_segundo->setFocus(Qt::MouseFocusReason);
  QTRY_COMPARE(salidas, 2);
}

void PruebaCampoEntrada::MetodoEntradaSeFiltra_data() {
  QTest::addColumn<int>("modo");
  QTest::addColumn<QString>("confirmado");
  QTest::addColumn<QString>("queda");
  QTest::newRow("0 acento descartado") << 0 << QStringLiteral("á") << QString();
  // The committed string is filtered character by character: "1é2" keeps its digits instead of
  // being refused whole.
  QTest::newRow("0 mezcla") << 0 << QStringLiteral("1é2") << QStringLiteral("12");
  QTest::newRow("3 enye") << 3 << QStringLiteral("ñ") << QStringLiteral("Ñ");
  QTest::newRow("3 acento sigue") << 3 << QStringLiteral("é") << QStringLiteral("é");
  QTest::newRow("5 acento descartado") << 5 << QStringLiteral("ü") << QString();
  QTest::newRow("7 libre") << 7 << QStringLiteral("ç") << QStringLiteral("ç");
}

void PruebaCampoEntrada::MetodoEntradaSeFiltra() {
  QFETCH(int, modo);
  QFETCH(QString, confirmado);
  QFETCH(QString, queda);
  QLineEdit* campo = m_pantalla->m_primero;
  CampoEntrada::Instalar(campo, qint16(modo));
  Confirmar(campo, confirmado);
  QCOMPARE(campo->text(), queda);
}

void PruebaCampoEntrada::CampoDeSoloLectura() {
  QLineEdit* campo = m_pantalla->m_primero;
  campo->setText(QStringLiteral("AB"));
  campo->setReadOnly(true);
  CampoEntrada::Instalar(campo, 3);
  // One small and one capital letter, because mode 3 has to convert the first and can leave the
  // second as it is; neither may get into a read-only field.
  QTest::keyClicks(campo, QStringLiteral("cD"));
  QCOMPARE(campo->text(), QStringLiteral("AB"));
}

void PruebaCampoEntrada::LongitudMaximaRespetada() {
  QLineEdit* campo = m_pantalla->m_primero;
  // Converted characters must obey the limit too: "a" and "b" go in as "AB" and the "c" finds no
  // room.
  campo->setMaxLength(2);
  CampoEntrada::Instalar(campo, 3);
  QTest::keyClicks(campo, QStringLiteral("abc"));
  QCOMPARE(campo->text(), QStringLiteral("AB"));
}

// Supplies a main that creates the QApplication widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(PruebaCampoEntrada)
#include "tst_campoentrada.moc"
