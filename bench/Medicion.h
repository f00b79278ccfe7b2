#pragma once
// Side-by-side measurement of a subject against its anchor, the floor it is judged by.
//
// Both run in the same process, on the same data, alternately: round after round, the subject
// once and then the anchor once, so that whatever else the machine does in the meantime falls
// on both alike. Each round is timed by the wall clock; a round may repeat its body several
// times and count the mean, for steps too short to time alone. The report gives, for each, the
// median and the range (min-max) of the rounds, the ratio of the medians, and the worst ratio of
// a round's subject over the same round's anchor.
//
// Every report line is printed, and also appended to the file KARVOLENTA_BENCH_TABLE names (when
// set) as a row of one Markdown table: scripts/bench.sh gathers the rows of every bench.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace medicion {

struct Serie {
  std::vector<double> ms;
  double Mediana() const {
    if (ms.empty()) return 0;
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  double Min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
  double Max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

struct Caso {
  std::string nombre;  // what is measured, as the table's first column
  std::string piso;    // the anchor, the floor, in a few words
  // Untimed work before each timed round (restoring a file, emptying a cache); may be empty.
  std::function<bool()> prepararSujeto, prepararAncla;
  // One timed step; false stops the measurement as failed.
  std::function<bool()> sujeto, ancla;
  int rondas = 5;
  int pasos = 1;         // steps per round; the round counts their mean
  bool calentar = true;  // one untimed step of each first
  double objetivo = 0;   // the goal: the ratio of the medians at most this; 0 for none
  // With true, the goal must hold in every round, not only for the medians.
  bool objetivoCadaRonda = false;
};

inline void Fila(const QByteArray& linea) {
  std::printf("%s\n", linea.constData());
  std::fflush(stdout);
  const QByteArray ruta = qgetenv("KARVOLENTA_BENCH_TABLE");
  if (ruta.isEmpty()) return;
  QFile f(QString::fromLocal8Bit(ruta));
  if (f.open(QIODevice::WriteOnly | QIODevice::Append)) f.write(linea + '\n');
}

// A line of the table's notes (a memory figure, the size of the data): printed, and kept
// below the table.
inline void Nota(const QString& texto) {
  Fila("<!-- nota --> " + texto.toUtf8());
}

namespace detalle {

inline bool Ronda(const std::function<bool()>& preparar, const std::function<bool()>& paso,
                  int pasos, Serie& serie) {
  if (preparar && !preparar()) return false;
  QElapsedTimer reloj;
  reloj.start();
  for (int i = 0; i < pasos; ++i)
    if (!paso()) return false;
  serie.ms.push_back(double(reloj.nsecsElapsed()) / 1e6 / pasos);
  return true;
}

inline QByteArray Tiempo(const Serie& s) {
  const auto num = [](double v) {
    return QByteArray::number(v, 'f', v < 10 ? 3 : v < 100 ? 2 : 1);
  };
  return num(s.Mediana()) + " (" + num(s.Min()) + "-" + num(s.Max()) + ")";
}

}  // namespace detalle

// Whether a case of that name is measured in this run: KARVOLENTA_BENCH_SOLO, when set, keeps
// only the cases whose name contains it. A bench asks before building what only that case uses.
inline bool Elegido(const std::string& nombre) {
  const QByteArray solo = qgetenv("KARVOLENTA_BENCH_SOLO");
  return solo.isEmpty() || QByteArray::fromStdString(nombre).contains(solo);
}

// Measures the case and reports it; false when a step failed (reported too). A case that is
// not Elegido is left out.
inline bool Medir(const Caso& c) {
  if (!Elegido(c.nombre)) return true;
  Serie sujeto, ancla;
  bool ok = true;
  if (c.calentar) {
    ok = (!c.prepararSujeto || c.prepararSujeto()) && c.sujeto() &&
         (!c.prepararAncla || c.prepararAncla()) && c.ancla();
  }
  for (int r = 0; ok && r < std::max(c.rondas, 1); ++r) {
    ok = detalle::Ronda(c.prepararSujeto, c.sujeto, c.pasos, sujeto) &&
         detalle::Ronda(c.prepararAncla, c.ancla, c.pasos, ancla);
  }
  if (!ok) {
    Fila("| " + QByteArray::fromStdString(c.nombre) + " | failed | | | | |");
    return false;
  }
  const double cociente = ancla.Mediana() > 0 ? sujeto.Mediana() / ancla.Mediana() : 0;
  double peor = 0;
  for (size_t i = 0; i < sujeto.ms.size(); ++i)
    if (ancla.ms[i] > 0) peor = std::max(peor, sujeto.ms[i] / ancla.ms[i]);
  QByteArray meta = "-";
  if (c.objetivo > 0) {
    const bool cumplido = (c.objetivoCadaRonda ? peor : cociente) <= c.objetivo;
    meta = (c.objetivoCadaRonda ? "every round " : "") + QByteArray("<= ") +
           QByteArray::number(c.objetivo, 'g', 3) + "x: " + (cumplido ? "met" : "MISSED");
  }
  Fila("| " + QByteArray::fromStdString(c.nombre) + " | " + detalle::Tiempo(sujeto) + " | " +
       QByteArray::fromStdString(c.piso) + ": " + detalle::Tiempo(ancla) + " | " +
       QByteArray::number(cociente, 'f', 2) + "x | " + QByteArray::number(peor, 'f', 2) +
       "x | " + meta + " |");
  return true;
}

// The table's heading, for a bench run on its own.
inline void Cabecera() {
  std::printf("| case | subject ms, median (min-max) | anchor ms, median (min-max) | ratio | "
              "worst round | goal |\n|---|---|---|---|---|---|\n");
}

}  // namespace medicion
