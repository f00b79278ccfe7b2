/*
 * Obtains a new passphrase in one of three ways: typed twice, generated as words or generated as
 * groups. m_opcion holds the way chosen and decides which half of the box is enabled, what Generar
 * produces and which branch Aceptar takes. A typed passphrase stays in its fields until Aceptar
 * checks it, while a generated one lives in m_generada and the label shows it or a mask. Either
 * ends in m_frase before the box closes, and the caller takes it from there with TomarFrase.
 */
#include "app/FClaveNueva.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>

#include "app/FrasesClave.h"
#include "base/Estado.h"
#include "platform/db/ClaveCifrado.h"
#include "ui/ContextoAyuda.h"
#include "ui/Mensajes.h"

namespace {

constexpr int kForm = 312;
QString M(int n) { return Traduccion.SustMen(kForm, qint16(n)); }

// Both typed fields are made here, so they hide their text and restrain the input method in the
// same way.
QLineEdit* CampoClave(QWidget* padre, const char* nombre) {
  auto* campo = new QLineEdit(padre);
  campo->setObjectName(QLatin1String(nombre));
  campo->setEchoMode(QLineEdit::Password);
  campo->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                             Qt::ImhNoPredictiveText);
  return campo;
}

}  // namespace

FClaveNueva::FClaveNueva(qint16 idioma, QWidget* parent) : QDialog(parent), m_idioma(idioma) {
  setObjectName(QStringLiteral("FClaveNueva"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  m_lExplicacion = new QLabel(this);
  m_lExplicacion->setObjectName(QStringLiteral("LExplicacion"));
  m_lExplicacion->setWordWrap(true);
  m_oElegida = new QRadioButton(this);
  m_oElegida->setObjectName(QStringLiteral("OElegida"));
  m_oPalabras = new QRadioButton(this);
  m_oPalabras->setObjectName(QStringLiteral("OPalabras"));
  m_oGrupos = new QRadioButton(this);
  m_oGrupos->setObjectName(QStringLiteral("OGrupos"));
  m_opciones = new QButtonGroup(this);
  // The button ids are the Opcion values, so idClicked can pass its number straight to Elegir.
  m_opciones->addButton(m_oElegida, Elegida);
  m_opciones->addButton(m_oPalabras, Palabras);
  m_opciones->addButton(m_oGrupos, Grupos);
  m_oElegida->setChecked(true);

  m_lFrase = new QLabel(this);
  m_lFrase->setObjectName(QStringLiteral("LFrase"));
  m_tFrase = CampoClave(this, "TFrase");
  m_lFrase->setBuddy(m_tFrase);
  m_lRepetir = new QLabel(this);
  m_lRepetir->setObjectName(QStringLiteral("LRepetir"));
  m_tRepetir = CampoClave(this, "TRepetir");
  m_lRepetir->setBuddy(m_tRepetir);
  m_nFuerza = new QLabel(this);
  m_nFuerza->setObjectName(QStringLiteral("NFuerza"));

  m_lGenerada = new QLabel(this);
  m_lGenerada->setObjectName(QStringLiteral("LGenerada"));
  // A label, not a field: a key of ten words is wider than the box, and a label breaks its
  // lines after the hyphens, where nothing of the key is hidden.
  m_nGenerada = new QLabel(this);
  m_nGenerada->setObjectName(QStringLiteral("NGenerada"));
  m_nGenerada->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  m_nGenerada->setWordWrap(true);
  m_nGenerada->setFrameShape(QFrame::StyledPanel);
  m_nGenerada->setMargin(4);
  // Room for two lines whatever the label holds, so the box does not change height between the
  // one-line mask and a key that wraps onto a second line. With lines of 16 pixels it is 2 * 16 +
  // 10 = 42.
  m_nGenerada->setMinimumHeight(2 * QFontMetrics(m_nGenerada->font()).lineSpacing() + 10);
  m_lGenerada->setBuddy(m_nGenerada);
  m_bOtra = new QPushButton(this);
  m_bOtra->setObjectName(QStringLiteral("BOtra"));
  // Otherwise the button would become the default one on getting the focus; this way BAceptar
  // remains the default.
  m_bOtra->setAutoDefault(false);
  m_nBits = new QLabel(this);
  m_nBits->setObjectName(QStringLiteral("NBits"));
  m_lAviso = new QLabel(this);
  m_lAviso->setObjectName(QStringLiteral("LAviso"));
  m_lAviso->setWordWrap(true);

  m_chMostrar = new QCheckBox(this);
  m_chMostrar->setObjectName(QStringLiteral("ChMostrar"));
  m_chRecordar = new QCheckBox(this);
  m_chRecordar->setObjectName(QStringLiteral("ChRecordar"));
  m_chRecordar->setChecked(true);
  m_bAceptar = new QPushButton(this);
  m_bAceptar->setObjectName(QStringLiteral("BAceptar"));
  m_bAceptar->setDefault(true);
  m_bCancelar = new QPushButton(this);
  m_bCancelar->setObjectName(QStringLiteral("BCancelar"));
  m_bCancelar->setAutoDefault(false);
  for (QPushButton* b : {m_bAceptar, m_bCancelar}) b->setMinimumWidth(100);

  // The fields of each option are indented under its button.
  const int sangria = 24;
  auto* elegida = new QGridLayout;
  elegida->setContentsMargins(sangria, 0, 0, 0);
  elegida->addWidget(m_lFrase, 0, 0);
  elegida->addWidget(m_tFrase, 0, 1);
  elegida->addWidget(m_lRepetir, 1, 0);
  elegida->addWidget(m_tRepetir, 1, 1);
  elegida->addWidget(m_nFuerza, 2, 1);
  elegida->setColumnStretch(1, 1);
  auto* generada = new QGridLayout;
  generada->setContentsMargins(sangria, 0, 0, 0);
  generada->addWidget(m_lGenerada, 0, 0);
  generada->addWidget(m_nGenerada, 0, 1);
  generada->addWidget(m_bOtra, 0, 2);
  generada->addWidget(m_nBits, 1, 1, 1, 2);
  generada->addWidget(m_lAviso, 2, 0, 1, 3);
  generada->setColumnStretch(1, 1);
  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  botones->addWidget(m_bAceptar);
  botones->addWidget(m_bCancelar);
  auto* capa = new QVBoxLayout(this);
  capa->addWidget(m_lExplicacion);
  capa->addSpacing(6);
  capa->addWidget(m_oElegida);
  capa->addLayout(elegida);
  capa->addWidget(m_oPalabras);
  capa->addWidget(m_oGrupos);
  capa->addLayout(generada);
  capa->addSpacing(6);
  capa->addWidget(m_chMostrar);
  capa->addWidget(m_chRecordar);
  capa->addStretch(1);
  capa->addLayout(botones);
  QWidget* orden[] = {m_oElegida, m_tFrase,     m_tRepetir,   m_oPalabras, m_oGrupos, m_bOtra,
                      m_chMostrar, m_chRecordar, m_bAceptar, m_bCancelar};
  // Each call links a widget to the one before it, so the pairs must run in the order of the
  // array: OElegida to TFrase, TFrase to TRepetir, and so on.
  for (size_t i = 1; i < std::size(orden); ++i) setTabOrder(orden[i - 1], orden[i]);

  Traduccion.CargarIniciales(kForm, this);
  // The catalogue gives option buttons no caption of their own.
  m_oElegida->setText(M(3));
  m_oPalabras->setText(M(4));
  m_oGrupos->setText(M(5));
  setWindowTitle(TituloConAyuda(M(1)));
  PonerContextoAyuda(this, AyudaClaveNueva);
  setMinimumWidth(520);

  connect(m_opciones, &QButtonGroup::idClicked, this, &FClaveNueva::Elegir);
  // The strength follows the first field alone; the repetition is looked at only in Aceptar.
  connect(m_tFrase, &QLineEdit::textChanged, this, &FClaveNueva::MostrarFuerza);
  connect(m_bOtra, &QPushButton::clicked, this, &FClaveNueva::Generar);
  connect(m_chMostrar, &QCheckBox::toggled, this, &FClaveNueva::MostrarClave);
  connect(m_bAceptar, &QPushButton::clicked, this, &FClaveNueva::Aceptar);
  connect(m_bCancelar, &QPushButton::clicked, this, &QDialog::reject);
  // setChecked does not emit idClicked and the field has not changed yet, so both handlers are
  // called by hand to give the box its first state.
  Elegir(Elegida);
  MostrarFuerza();
  m_tFrase->setFocus();
}

// done() empties the widgets but not these members. After a generated key is accepted m_generada
// still holds it, because Aceptar copies it to m_frase.
FClaveNueva::~FClaveNueva() {
  bd::cifrado::Borrar(m_frase);
  bd::cifrado::Borrar(m_generada);
}

// Sets the tick as well as the enabled state, so it belongs before the box is shown.
void FClaveNueva::PermitirRecordar(bool permitir) {
  m_chRecordar->setEnabled(permitir);
  m_chRecordar->setChecked(permitir);
}

// Replaces texts the constructor has already set, and leaves the options, the checks and the
// generation as they are.
void FClaveNueva::PonerParaCambio(const QString& titulo, const QString& explicacion,
                                  const QString& aviso) {
  setWindowTitle(TituloConAyuda(titulo));
  m_lExplicacion->setText(explicacion);
  m_lAviso->setText(aviso);
}

// A second call returns an empty text; the caller wipes what it took.
QString FClaveNueva::TomarFrase() { return std::exchange(m_frase, QString()); }
// Reads the option still selected, which closing the box does not reset, so it can be asked after
// exec().
bool FClaveNueva::Generada() const { return m_opcion != Elegida; }
bool FClaveNueva::Recordar() const {
  return m_chRecordar->isEnabled() && m_chRecordar->isChecked();
}

// Runs on each click of an option, including a click on the one already selected. What was typed
// stays in its fields when the user moves to a generated key and back.
void FClaveNueva::Elegir(int opcion) {
  const bool cambia = opcion != m_opcion;
  m_opcion = opcion;
  const bool elegida = opcion == Elegida;
  for (QWidget* w : std::initializer_list<QWidget*>{m_lFrase, m_tFrase, m_lRepetir, m_tRepetir,
                                                    m_nFuerza})
    w->setEnabled(elegida);
  for (QWidget* w :
       std::initializer_list<QWidget*>{m_lGenerada, m_nGenerada, m_bOtra, m_nBits, m_lAviso})
    w->setEnabled(!elegida);
  if (elegida) {
    // Going back to a typed passphrase discards the generated one, so choosing a generated kind
    // again makes a new key.
    bd::cifrado::Borrar(m_generada);
    MostrarGenerada();
    m_nBits->clear();
    m_tFrase->setFocus();
    return;
  }
  // Clicking the selected option again keeps the key on show, which the user may already have
  // written down. Moving between words and groups makes a new one, and after a failed generation
  // the click tries again.
  if (cambia || m_generada.isEmpty()) Generar();
}

// Serves the change of option, the button for another key and Aceptar. An empty phrase from the
// generator means failure.
void FClaveNueva::Generar() {
  FraseGenerada g = m_opcion == Grupos ? GenerarFraseGrupos() : GenerarFrasePalabras(m_idioma);
  // Wiped before the result is looked at: after a failure no earlier key remains that Aceptar
  // could take, perhaps one of the other kind.
  bd::cifrado::Borrar(m_generada);
  if (g.Frase.isEmpty()) {
    MostrarGenerada();
    m_nBits->clear();
    Mensaje(M(21), QMessageBox::Critical, M(1));
    return;
  }
  m_generada = std::move(g.Frase);
  MostrarGenerada();
  // Rounded to a whole number: 77.6 is shown as 78.
  m_nBits->setText(M(20).arg(qRound(g.Bits)));
}

// The label has three states: empty without a key, the key itself, or a mask of twelve dots. To be
// called after each change of m_generada or of the tick, since the label does not follow them by
// itself.
void FClaveNueva::MostrarGenerada() {
  const bool mostrar = m_chMostrar->isChecked();
  // The mask tells nothing of the key, not even its length.
  m_nGenerada->setText(m_generada.isEmpty() ? QString() : mostrar ? m_generada : QString(12, QChar(0x25CF)));
  // The text can be selected and copied only while the key is shown; the mask cannot.
  m_nGenerada->setTextInteractionFlags(mostrar ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                               : Qt::NoTextInteraction);
}

void FClaveNueva::MostrarFuerza() {
  const QString frase = m_tFrase->text();
  if (frase.isEmpty()) {
    // The caption stays, with nothing in place of the strength; trimmed() removes the space left
    // at its end.
    m_nFuerza->setText(M(14).arg(QString()).trimmed());
    return;
  }
  // Just a hint: Aceptar does not read it, and what ComprobarFraseNueva lets through is accepted
  // whatever is shown here.
  const FuerzaFrase fuerza = EvaluarFrase(frase);
  m_nFuerza->setText(M(14).arg(M(fuerza == FuerzaFrase::Debil       ? 15
                                 : fuerza == FuerzaFrase::Aceptable ? 16
                                                                    : 17)));
}

// One tick governs the two typed fields and the generated key together.
void FClaveNueva::MostrarClave(bool mostrar) {
  const QLineEdit::EchoMode modo = mostrar ? QLineEdit::Normal : QLineEdit::Password;
  for (QLineEdit* campo : {m_tFrase, m_tRepetir}) campo->setEchoMode(modo);
  MostrarGenerada();
}

void FClaveNueva::Aceptar() {
  if (m_opcion != Elegida) {
    // Tries once more if the last generation failed. Generar has already told the user of a new
    // failure, so the next line returns without a message and the box stays open.
    if (m_generada.isEmpty()) Generar();
    if (m_generada.isEmpty()) return;
    bd::cifrado::Borrar(m_frase);
    m_frase = m_generada;
    accept();
    return;
  }
  QString frase = m_tFrase->text();
  QString repetida = m_tRepetir->text();
  const ErrorFraseNueva error = ComprobarFraseNueva(frase, repetida);
  // Not needed after the comparison, so it is wiped whichever way the check went.
  bd::cifrado::Borrar(repetida);
  if (error != ErrorFraseNueva::Ninguno) {
    bd::cifrado::Borrar(frase);
    // The message for a short passphrase takes the minimum length from the same constant the
    // program defines, so the text follows a change of it.
    const QString texto = error == ErrorFraseNueva::Vacia ? M(23)
                          : error == ErrorFraseNueva::Corta
                              ? M(18).arg(LongitudMinimaFrase)
                              : M(19);
    Mensaje(texto, QMessageBox::Warning, M(1));
    // When the two differ only the repetition is cleared and asked again. For an empty or short
    // passphrase the first field is selected, to be typed anew.
    if (error == ErrorFraseNueva::Distintas) {
      m_tRepetir->clear();
      m_tRepetir->setFocus();
    } else {
      m_tFrase->selectAll();
      m_tFrase->setFocus();
    }
    return;
  }
  bd::cifrado::Borrar(m_frase);
  // The typed form: the key is derived from its normalised form, whatever form it came in.
  m_frase = std::move(frase);
  accept();
}

// Reached from both accept() and reject(). m_frase is left alone, because the caller takes it
// after exec() returns. Clearing the first field also runs MostrarFuerza through textChanged,
// which resets the strength.
void FClaveNueva::done(int r) {
  for (QLineEdit* campo : {m_tFrase, m_tRepetir}) campo->clear();
  m_nGenerada->clear();
  QDialog::done(r);
}
