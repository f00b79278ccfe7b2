/*
 * Turns a text into the sorted, distinct fingerprints that the category model counts: words are
 * split, folded, filtered and freed of repeats, then hashed.
 */
#include "intake/RasgosTexto.h"

#include <QSet>
#include <algorithm>

#include "data/TextosDocumentos.h"

quint32 HuellaPalabra(const QString& plegada) {
  quint32 h = 2166136261u;
  const QByteArray utf8 = plegada.toUtf8();
  for (char c : utf8) {
    h ^= quint8(c);
    h *= 16777619u;
  }
  return h;
}

namespace {

bool PalabraCuenta(const QString& palabra) {
  int letras = 0;
  for (qsizetype i = 0; i < palabra.size(); ++i) {
    const QChar c = palabra.at(i);
    if (c.isDigit() || c.isNumber()) return false;
    if (c.isLetter() && !c.isLowSurrogate()) ++letras;
  }
  return letras >= LetrasMinimasRasgo && letras <= LetrasMaximasRasgo;
}

}  // namespace

QList<QString> PalabrasRasgo(const QString& texto) {
  QList<QString> palabras;
  QSet<QString> vistas;
  for (const PalabraTexto& p : PartirPalabras(texto)) {
    // A cheap test that spares folding the word; PalabraCuenta tests the folded form again, by its
    // letters.
    if (p.Largo < LetrasMinimasRasgo) continue;
    const QString plegada = PlegarPalabra(texto.mid(p.Inicio, p.Largo));
    if (!PalabraCuenta(plegada) || vistas.contains(plegada)) continue;
    vistas.insert(plegada);
    palabras << plegada;
    if (palabras.size() >= RasgosMaximosDocumento) break;
  }
  return palabras;
}

QList<quint32> RasgosTexto(const QString& texto, QHash<quint32, QString>* palabras) {
  QList<quint32> rasgos;
  for (const QString& p : PalabrasRasgo(texto)) {
    const quint32 h = HuellaPalabra(p);
    rasgos << h;
    if (palabras && !palabras->contains(h)) palabras->insert(h, p);
  }
  // Different words may share a fingerprint, so repeats are possible here although the words are
  // distinct. The fixed order also lets two lists be compared with ==.
  std::sort(rasgos.begin(), rasgos.end());
  rasgos.erase(std::unique(rasgos.begin(), rasgos.end()), rasgos.end());
  return rasgos;
}
