#include "intake/ModeloCategorias.h"

#include <QDataStream>
#include <QIODevice>
#include <algorithm>
#include <cmath>

namespace {

constexpr quint32 MarcaCuentas = 0x4b564d31;  // "KVM1"
constexpr quint32 MarcaRasgos = 0x4b565231;   // "KVR1"

// Laplace smoothing: a word a category has never seen counts as half a document of it.
constexpr double Suavizado = 0.5;

// The words of one document are far from independent ("factura", "iva", "import" come
// together): counted as if they were, every proposal would look certain. Its share is weighed
// as if the document had at most this many independent words; the ranking is not changed.
constexpr double PalabrasIndependientes = 12.0;

// A reason must be at least twice as common in the proposed category's documents as in any
// other's: a word every kind of document has is no reason, even when chance makes it a little
// more common in one.
const double VecesMasComun = std::log(2.0);

}  // namespace

QByteArray CodificarCuentas(const CuentasCategoria& cuentas) {
  QList<quint32> claves = cuentas.Cuentas.keys();
  std::sort(claves.begin(), claves.end());
  QByteArray datos;
  QDataStream s(&datos, QIODevice::WriteOnly);
  s.setByteOrder(QDataStream::LittleEndian);
  s << MarcaCuentas << qint64(cuentas.Documentos) << quint32(claves.size());
  for (quint32 k : claves) s << k << qint32(cuentas.Cuentas.value(k));
  return datos;
}

bool DecodificarCuentas(const QByteArray& datos, CuentasCategoria& cuentas) {
  cuentas = {};
  QDataStream s(datos);
  s.setByteOrder(QDataStream::LittleEndian);
  quint32 marca = 0, n = 0;
  qint64 documentos = 0;
  s >> marca >> documentos >> n;
  if (s.status() != QDataStream::Ok || marca != MarcaCuentas || documentos < 0 ||
      qint64(n) * 8 != datos.size() - 16)
    return false;
  CuentasCategoria c;
  c.Documentos = documentos;
  c.Cuentas.reserve(n);
  for (quint32 i = 0; i < n; ++i) {
    quint32 k = 0;
    qint32 v = 0;
    s >> k >> v;
    if (v <= 0) return false;
    c.Cuentas.insert(k, v);
    c.Total += v;
  }
  if (s.status() != QDataStream::Ok) return false;
  cuentas = std::move(c);
  return true;
}

QByteArray CodificarRasgos(const QList<quint32>& rasgos) {
  QByteArray datos;
  QDataStream s(&datos, QIODevice::WriteOnly);
  s.setByteOrder(QDataStream::LittleEndian);
  s << MarcaRasgos << quint32(rasgos.size());
  for (quint32 r : rasgos) s << r;
  return datos;
}

bool DecodificarRasgos(const QByteArray& datos, QList<quint32>& rasgos) {
  rasgos.clear();
  QDataStream s(datos);
  s.setByteOrder(QDataStream::LittleEndian);
  quint32 marca = 0, n = 0;
  s >> marca >> n;
  if (s.status() != QDataStream::Ok || marca != MarcaRasgos || qint64(n) * 4 != datos.size() - 8)
    return false;
  rasgos.reserve(n);
  for (quint32 i = 0; i < n; ++i) {
    quint32 r = 0;
    s >> r;
    rasgos << r;
  }
  return s.status() == QDataStream::Ok;
}

void ModeloCategorias::VocabularioCambia(quint32 palabra, int antes, int despues) {
  if ((antes > 0) == (despues > 0)) return;
  auto it = m_vocabulario.find(palabra);
  if (despues > 0) {
    if (it == m_vocabulario.end())
      m_vocabulario.insert(palabra, 1);
    else
      ++it.value();
  } else if (it != m_vocabulario.end() && --it.value() <= 0) {
    m_vocabulario.erase(it);
  }
}

void ModeloCategorias::Contar(qint64 categoria, const QList<quint32>& rasgos, int signo) {
  CuentasCategoria& c = m_categorias[categoria];
  c.Documentos += signo;
  for (quint32 r : rasgos) {
    auto it = c.Cuentas.find(r);
    const int antes = it == c.Cuentas.end() ? 0 : it.value();
    const int despues = std::max(0, antes + signo);
    c.Total += despues - antes;
    if (despues == 0) {
      if (it != c.Cuentas.end()) c.Cuentas.erase(it);
    } else if (it == c.Cuentas.end()) {
      c.Cuentas.insert(r, despues);
    } else {
      it.value() = despues;
    }
    VocabularioCambia(r, antes, despues);
  }
  if (c.Documentos <= 0) QuitarCategoria(categoria);
}

void ModeloCategorias::Anadir(qint64 categoria, const QList<quint32>& rasgos) {
  Contar(categoria, rasgos, 1);
}

void ModeloCategorias::Quitar(qint64 categoria, const QList<quint32>& rasgos) {
  if (m_categorias.contains(categoria)) Contar(categoria, rasgos, -1);
}

void ModeloCategorias::PonerCategoria(qint64 categoria, const CuentasCategoria& cuentas) {
  QuitarCategoria(categoria);
  if (cuentas.Documentos <= 0) return;
  for (auto it = cuentas.Cuentas.cbegin(); it != cuentas.Cuentas.cend(); ++it)
    VocabularioCambia(it.key(), 0, it.value());
  m_categorias.insert(categoria, cuentas);
}

void ModeloCategorias::QuitarCategoria(qint64 categoria) {
  auto it = m_categorias.find(categoria);
  if (it == m_categorias.end()) return;
  for (auto p = it->Cuentas.cbegin(); p != it->Cuentas.cend(); ++p)
    VocabularioCambia(p.key(), p.value(), 0);
  m_categorias.erase(it);
}

void ModeloCategorias::Vaciar() {
  m_categorias.clear();
  m_vocabulario.clear();
}

const CuentasCategoria* ModeloCategorias::Categoria(qint64 categoria) const {
  auto it = m_categorias.constFind(categoria);
  return it == m_categorias.cend() ? nullptr : &it.value();
}

qint64 ModeloCategorias::Documentos() const {
  qint64 n = 0;
  for (const CuentasCategoria& c : m_categorias) n += c.Documentos;
  return n;
}

Clasificacion ModeloCategorias::Clasificar(const QList<quint32>& rasgos,
                                           const QSet<qint64>* admitidas, int reveladores) const {
  Clasificacion r;
  QList<qint64> ids;
  qint64 documentos = 0;
  for (auto it = m_categorias.cbegin(); it != m_categorias.cend(); ++it) {
    if (admitidas && !admitidas->contains(it.key())) continue;
    ids << it.key();
    documentos += it->Documentos;
  }
  if (ids.isEmpty() || documentos <= 0) return r;

  // Only the words some category has seen weigh: a word new to the whole archive says nothing
  // about which category it belongs to.
  QList<quint32> conocidas;
  for (quint32 w : rasgos)
    if (m_vocabulario.contains(w)) conocidas << w;
  const double v = double(std::max<qsizetype>(1, m_vocabulario.size()));
  const double peso =
      conocidas.size() > PalabrasIndependientes ? PalabrasIndependientes / conocidas.size() : 1.0;

  QList<double> puntos(ids.size());
  for (int i = 0; i < ids.size(); ++i) {
    const CuentasCategoria& c = m_categorias[ids.at(i)];
    const double previa = std::log((c.Documentos + 1.0) / (documentos + ids.size()));
    const double denominador = std::log(c.Total + Suavizado * v);
    double verosimilitud = 0;
    for (quint32 w : conocidas)
      verosimilitud += std::log(c.Cuentas.value(w) + Suavizado) - denominador;
    puntos[i] = previa + peso * verosimilitud;
  }
  const double maximo = *std::max_element(puntos.cbegin(), puntos.cend());
  double suma = 0;
  for (double p : puntos) suma += std::exp(p - maximo);
  for (int i = 0; i < ids.size(); ++i)
    r.Alternativas << qMakePair(ids.at(i), std::exp(puntos.at(i) - maximo) / suma);
  std::stable_sort(r.Alternativas.begin(), r.Alternativas.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  r.IdCategoria = r.Alternativas.constFirst().first;
  r.Confianza = r.Alternativas.constFirst().second;

  // The reasons: the document's words that tell the proposed category from every other one
  // (more common in its documents than in those of any other category), the most telling
  // first, among the words a fair share of its documents have: a word seen once (a name, a
  // recognition slip) may weigh, but it explains nothing to the user.
  const CuentasCategoria& elegida = m_categorias[r.IdCategoria];
  const qint64 minima = std::max<qint64>(2, (elegida.Documentos + 9) / 10);
  QList<QPair<double, quint32>> pesos;
  for (quint32 w : conocidas) {
    const int propia = elegida.Cuentas.value(w);
    if (propia < std::min(minima, elegida.Documentos)) continue;
    const double a = std::log((propia + Suavizado) / (elegida.Total + Suavizado * v));
    double b = -HUGE_VAL;
    for (qint64 id : ids) {
      if (id == r.IdCategoria) continue;
      const CuentasCategoria& otra = m_categorias[id];
      b = std::max(b, std::log((otra.Cuentas.value(w) + Suavizado) / (otra.Total + Suavizado * v)));
    }
    if (a - b > VecesMasComun) pesos << qMakePair(a - b, w);
  }
  std::sort(pesos.begin(), pesos.end(), [](const auto& x, const auto& y) {
    return x.first != y.first ? x.first > y.first : x.second < y.second;
  });
  for (int i = 0; i < pesos.size() && i < reveladores; ++i) r.Reveladores << pesos.at(i).second;
  return r;
}
