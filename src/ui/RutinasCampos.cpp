#include "ui/RutinasCampos.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <type_traits>

#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "data/ClaseCampo.h"
#include "data/Conversiones.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Lists of controls

// Reports a failure of a walk over a list of controls.
void InformarFalloLista(int numero, const QString& texto) {
  PonerErrorEjecucion(numero, texto);
  MostrarErrores();
}

// The first widget, else action, of the screen with that name (names compare as the screens'
// designer wrote them, without regard to case).
QObject* ControlPorNombre(QWidget* pantalla, const QString& nombre) {
  if (nombre.isEmpty()) return nullptr;
  for (QWidget* w : pantalla->findChildren<QWidget*>())
    if (w->objectName().compare(nombre, Qt::CaseInsensitive) == 0) return w;
  for (QAction* a : pantalla->findChildren<QAction*>())
    if (a->objectName().compare(nombre, Qt::CaseInsensitive) == 0) return a;
  return nullptr;
}

// The members NAME_0, NAME_1, ... of a control array, in index order.
QList<QObject*> MiembrosMatriz(QWidget* pantalla, const QString& nombre) {
  QList<QPair<qlonglong, QObject*>> miembros;
  if (nombre.isEmpty()) return {};
  const QString prefijo = nombre + QLatin1Char('_');
  auto examinar = [&](QObject* o) {
    const QString n = o->objectName();
    if (n.size() <= prefijo.size() || !n.startsWith(prefijo, Qt::CaseInsensitive)) return;
    bool ok = false;
    const QStringView indice = QStringView(n).mid(prefijo.size());
    const qlonglong i = indice.toLongLong(&ok);
    const bool soloDigitos =
        std::all_of(indice.begin(), indice.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (ok && soloDigitos) miembros.append({i, o});
  };
  for (QWidget* w : pantalla->findChildren<QWidget*>()) examinar(w);
  for (QAction* a : pantalla->findChildren<QAction*>()) examinar(a);
  std::stable_sort(miembros.begin(), miembros.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  QList<QObject*> resultado;
  for (const auto& m : miembros) resultado.append(m.second);
  return resultado;
}

// An option button that is the checked one of an exclusive group refuses to be unchecked on
// its own; lift the exclusivity for the moment it takes.
void DesmarcarOpcion(QRadioButton* opcion) {
  if (!opcion->isChecked()) return;
  QButtonGroup* grupo = opcion->group();
  const bool grupoExclusivo = grupo && grupo->exclusive();
  const bool autoExclusiva = opcion->autoExclusive();
  if (grupoExclusivo) grupo->setExclusive(false);
  opcion->setAutoExclusive(false);
  opcion->setChecked(false);
  opcion->setAutoExclusive(autoExclusiva);
  if (grupoExclusivo) grupo->setExclusive(true);
}

void LimpiarControl(QObject* control) {
  if (auto* texto = qobject_cast<QLineEdit*>(control))
    texto->setText(QString());
  else if (auto* etiqueta = qobject_cast<QLabel*>(control))
    etiqueta->setText(QString());
  else if (auto* combo = qobject_cast<QComboBox*>(control))
    combo->setCurrentIndex(-1);
  else if (auto* casilla = qobject_cast<QCheckBox*>(control))
    casilla->setCheckState(Qt::Unchecked);
}

void LimpiarMiembro(QObject* control) {
  if (auto* texto = qobject_cast<QLineEdit*>(control))
    texto->setText(QString());
  else if (auto* etiqueta = qobject_cast<QLabel*>(control))
    etiqueta->setText(QString());
  else if (auto* casilla = qobject_cast<QCheckBox*>(control))
    casilla->setCheckState(Qt::Unchecked);
  else if (auto* opcion = qobject_cast<QRadioButton*>(control))
    DesmarcarOpcion(opcion);
}

void ActivarControl(QObject* control, bool activo) {
  if (auto* w = qobject_cast<QWidget*>(control))
    w->setEnabled(activo);
  else if (auto* a = qobject_cast<QAction*>(control))
    a->setEnabled(activo);
}

// The walk shared by the three list routines: `unico` handles a single control, `miembro` a
// member of an array.
template <typename Unico, typename Miembro>
void RecorrerLista(const QStringList& lista, QWidget* pantalla, Unico unico, Miembro miembro) {
  if (lista.isEmpty()) return;
  bool ok = false;
  const int cuenta = lista.at(0).trimmed().toInt(&ok);
  if (!ok || cuenta < 0 || cuenta > lista.size() - 1 || (cuenta > 0 && !pantalla)) {
    InformarFalloLista(ErrorArgumentoInvalido,
                       TextoIdioma(QStringLiteral("La llista de controls no és correcta: %1"),
                                   QStringLiteral("La lista de controles no es correcta: %1"))
                           .arg(lista.join(QStringLiteral(", "))));
    return;
  }
  for (int i = 1; i <= cuenta; ++i) {
    const QString& nombre = lista.at(i);
    if (nombre.startsWith(QLatin1String("LS"), Qt::CaseInsensitive)) {
      const QString matriz = nombre.mid(2);
      const QList<QObject*> miembros = MiembrosMatriz(pantalla, matriz);
      if (miembros.isEmpty()) {
        InformarFalloLista(ErrorControlInexistente,
                           TextoIdioma(QStringLiteral("No existeix la matriu de controls %1"),
                                       QStringLiteral("No existe la matriz de controles %1"))
                               .arg(matriz));
        return;
      }
      for (QObject* m : miembros) miembro(m);
    } else {
      QObject* control = ControlPorNombre(pantalla, nombre);
      if (!control) {
        InformarFalloLista(ErrorControlInexistente,
                           TextoIdioma(QStringLiteral("No existeix el control %1"),
                                       QStringLiteral("No existe el control %1"))
                               .arg(nombre));
        return;
      }
      unico(control);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Code lookup

// Table and field names are put into the statement's text, so only plain names are let in.
bool EsNombreSimple(const QString& nombre) {
  static const QRegularExpression patron(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return patron.match(nombre).hasMatch();
}

void PonerDescripcion(const DestinoDescripcion& destino, const QString& texto) {
  std::visit(
      [&texto](auto* d) {
        if (!d) return;
        using T = std::remove_pointer_t<decltype(d)>;
        if constexpr (std::is_same_v<T, QString>)
          *d = texto;
        else
          d->setText(texto);
      },
      destino);
}

}  // namespace

// -------------------------------------------------------------------------------------------
// Entry fields

CampoEntrada::CampoEntrada(QLineEdit* campo, qint16 modo)
    : QObject(campo), m_campo(campo), m_modo(modo) {}

CampoEntrada* CampoEntrada::Instalar(QLineEdit* campo, qint16 modo, std::function<void()> alEnter,
                                     std::function<void()> alSalir) {
  auto* c = new CampoEntrada(campo, modo);
  c->m_alEnter = std::move(alEnter);
  c->m_alSalir = std::move(alSalir);
  campo->installEventFilter(c);
  return c;
}

namespace {

// A focus change that the user made inside the screen. Another window, a message box or a
// context menu taking the focus for a while is not leaving the field: a validation there would
// show its box over the box that took the focus.
bool CambioDentroPantalla(const QFocusEvent* foco) {
  return foco->reason() != Qt::ActiveWindowFocusReason && foco->reason() != Qt::PopupFocusReason;
}

// Shortcuts go to the field and the screen untouched. Ctrl+Alt together is AltGr on Windows
// keyboards, which types characters ("@", "#" on Spanish keyboards) that must be filtered.
bool EsAtajo(Qt::KeyboardModifiers modificadores) {
  const auto ctrlAlt = modificadores & (Qt::ControlModifier | Qt::AltModifier);
  if (modificadores & Qt::MetaModifier) return true;
  return ctrlAlt != Qt::NoModifier && ctrlAlt != (Qt::ControlModifier | Qt::AltModifier);
}

}  // namespace

bool CampoEntrada::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto != m_campo) return false;
  switch (evento->type()) {
    case QEvent::FocusIn:
      if (!CambioDentroPantalla(static_cast<QFocusEvent*>(evento))) return false;
      // After the toolkit has placed the cursor, or the click would undo the selection.
      QTimer::singleShot(0, m_campo, [c = m_campo] { SeleccionarTexto(c); });
      return false;
    case QEvent::FocusOut:
      if (m_alSalir && CambioDentroPantalla(static_cast<QFocusEvent*>(evento))) m_alSalir();
      return false;
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(evento);
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        // The screen acts on Enter first; the field then gets it only in a mode that lets it
        // through.
        QPointer<CampoEntrada> vivo(this);
        if (m_alEnter) m_alEnter();
        if (!vivo) return true;
        qint16 enter = TeclaEnter;
        return FiltrarTecla(enter, m_modo) == 0;
      }
      const QString texto = k->text();
      if (texto.size() != 1 || EsAtajo(k->modifiers())) return false;
      const char16_t caracter = texto.at(0).unicode();
      const bool retroceso = k->key() == Qt::Key_Backspace;
      // Tab, Escape, Delete and the other control characters type nothing; they belong to the
      // field's editing and the screen's keys.
      if (!retroceso && (caracter < 32 || caracter == 127)) return false;
      qint16 codigo = retroceso ? TeclaRetroceso : qint16(caracter);
      const qint16 original = codigo;
      FiltrarTecla(codigo, m_modo);
      if (codigo == original) return false;
      if (codigo != 0 && codigo != TeclaRetroceso && !m_campo->isReadOnly())
        m_campo->insert(QString(QChar(char16_t(codigo))));
      return true;
    }
    case QEvent::InputMethod: {
      auto* im = static_cast<QInputMethodEvent*>(evento);
      const QString entrada = im->commitString();
      if (entrada.isEmpty()) return false;
      QString filtrado;
      for (QChar c : entrada) {
        qint16 codigo = qint16(c.unicode());
        FiltrarTecla(codigo, m_modo);
        if (codigo != 0) filtrado += QChar(char16_t(codigo));
      }
      // Rewriting the commit keeps the input method's composing state in step with the field.
      if (filtrado != entrada)
        im->setCommitString(filtrado, im->replacementStart(), im->replacementLength());
      return false;
    }
    default:
      return false;
  }
}

void SeleccionarTexto(QLineEdit* campo) {
  if (!campo) return;
  campo->setSelection(0, int(campo->text().size()));
}

// ---------------------------------------------------------------------------------------------
// Dates

bool ValidarFecha(QLineEdit* campo) {
  if (!campo) return false;
  QString texto = campo->text();
  const bool valida = ValidarFecha(texto);
  // Writing back an unchanged text would still tell the screen the field changed.
  if (texto != campo->text()) campo->setText(texto);
  return valida;
}

bool ValidarFecha(QLabel* etiqueta) {
  if (!etiqueta) return false;
  QString texto = etiqueta->text();
  const bool valida = ValidarFecha(texto);
  if (texto != etiqueta->text()) etiqueta->setText(texto);
  return valida;
}

// ---------------------------------------------------------------------------------------------

void LimpiarControles(const QStringList& lista, QWidget* pantalla) {
  RecorrerLista(lista, pantalla, LimpiarControl, LimpiarMiembro);
}

void HabilitarControles(const QStringList& lista, QWidget* pantalla) {
  auto activar = [](QObject* c) { ActivarControl(c, true); };
  RecorrerLista(lista, pantalla, activar, activar);
}

void DeshabilitarControles(const QStringList& lista, QWidget* pantalla) {
  auto desactivar = [](QObject* c) { ActivarControl(c, false); };
  RecorrerLista(lista, pantalla, desactivar, desactivar);
}

bool BuscarDescripcion(const QString& tabla, const QString& campoClave, const QString& codigo,
                       const QString& campoDescripcion, DestinoDescripcion destino,
                       qint16 tipoClave) {
  const bool conDescripcion = !campoDescripcion.isEmpty();
  if (!EsNombreSimple(tabla) || !EsNombreSimple(campoClave) ||
      (conDescripcion && !EsNombreSimple(campoDescripcion))) {
    PonerErrorEjecucion(
        ErrorArgumentoInvalido,
        TextoIdioma(QStringLiteral("Nom de taula o de camp no vàlid: %1"),
                    QStringLiteral("Nombre de tabla o de campo no válido: %1"))
            .arg(QStringList{tabla, campoClave, campoDescripcion}.join(QStringLiteral(", "))));
    MostrarErrores();
    return false;
  }

  auto sinFila = [&] {
    if (conDescripcion) PonerDescripcion(destino, QString());
    return false;
  };

  QVariant valor;
  if (tipoClave == CampoTexto) {
    if (codigo.isEmpty()) return false;
    valor = codigo;
  } else {
    if (codigo.isEmpty()) return sinFila();
    // A code that is no number names no row; it is no reason for an engine error.
    if (!EsNumero(codigo)) return sinFila();
    const double numero = ValorNumero(codigo);
    if (numero == double(qlonglong(numero)))
      valor = qlonglong(numero);
    else
      valor = numero;
  }

  QString sql = QStringLiteral("select ") + campoClave;
  if (conDescripcion) sql += QStringLiteral(", ") + campoDescripcion;
  sql += QStringLiteral(" from ") + tabla + QStringLiteral(" where ") + campoClave +
         QStringLiteral(" = ?");
  bd::Consulta fila = Conexion.Seleccionar(sql, {valor});
  if (!fila.Valida()) {
    MostrarErrores();
    return false;
  }
  if (fila.Fin()) return sinFila();
  if (conDescripcion) PonerDescripcion(destino, CampoATexto(fila.Campo(1)));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Combo boxes

void LlenarCombo(QComboBox* combo, const QVariantList& textos, const QVariantList& datos) {
  if (!combo || textos.isEmpty() || datos.isEmpty()) return;
  bool okTextos = false, okDatos = false;
  const int n = textos.at(0).toString().toInt(&okTextos);
  datos.at(0).toString().toInt(&okDatos);
  if (!okTextos || !okDatos) return;
  combo->clear();
  for (int i = 1; i <= n && i < textos.size(); ++i) {
    combo->addItem(textos.at(i).toString());
    combo->setItemData(i - 1, i < datos.size() ? datos.at(i).toInt() : 0);
  }
}

void SeleccionarCombo(QComboBox* combo, qint16 valor) {
  if (!combo) return;
  for (int i = 0; i < combo->count(); ++i) {
    if (combo->itemData(i).toInt() == valor) {
      combo->setCurrentIndex(i);
      return;
    }
  }
  combo->setCurrentIndex(-1);
}

QString DatoCombo(const QComboBox* combo) {
  if (!combo || combo->currentIndex() < 0) return QStringLiteral("0");
  return QString::number(combo->itemData(combo->currentIndex()).toInt());
}

QString TextoCombo(const QComboBox* combo) {
  if (!combo || combo->currentIndex() < 0) return {};
  return combo->itemText(combo->currentIndex());
}
