#pragma once
// The strip of small page pictures beside the viewer of a document of several pages: one
// picture per page, with its number, to jump to any page.
//
// A picture is made only when its place in the strip is drawn, on the strip's own thread, from
// the page's bytes decoded straight to the small size; a long document never has every page
// read for the strip unless the user scrolls it through. At most a few hundred pictures are
// kept. The pictures are asked for once the user stops turning pages, so a page turned to is
// read and drawn first.

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>

// Makes the small picture of a page (its index, from 0) within a size; a null image when the
// page cannot be read. Called on a worker thread: it must not touch widgets or shared state.
using FuenteMiniatura = std::function<QImage(int pagina, const QSize& tamano)>;

class ModeloMiniaturas : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit ModeloMiniaturas(QObject* parent = nullptr);
  ~ModeloMiniaturas() override;

  void Poner(int total, FuenteMiniatura fuente, const QSize& tamano);
  int Total() const { return m_total; }
  // Whether the picture of the page has been made (for tests and the bench).
  bool Hecha(int pagina) const { return m_hechas.contains(pagina); }
  // Pictures asked for and not made yet.
  int Pendientes() const { return int(m_pedidas.size() - m_hechas.size()); }
  // Until no picture is being made (for tests).
  void Esperar();

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  void Pedir(int pagina) const;
  void Lanzar();
  void Recibir(quint64 generacion, int pagina, const QImage& imagen);

  int m_total = 0;
  FuenteMiniatura m_fuente;
  QSize m_tamano;
  quint64 m_generacion = 0;
  mutable QHash<int, QImage> m_hechas;
  mutable QSet<int> m_pedidas;
  mutable QList<int> m_orden;  // pictures in the order made, to forget the oldest
  // Pictures asked for wait until the user stops turning pages: the page shown is read first,
  // and a page turned past is never read for the strip.
  mutable QList<int> m_cola;
  QTimer* m_reloj;
  // What a worker finishing a picture reaches the model through: emptied, under its lock, when
  // the model goes, so that no picture is ever sent to a model that is gone.
  struct Enlace {
    QMutex Cerrojo;
    ModeloMiniaturas* Modelo = nullptr;
    quint64 Generacion = 0;  // the document's whose pictures are wanted
  };
  std::shared_ptr<Enlace> m_enlace;
  // The strip's own thread for its pictures: emptied when the document changes, waited for
  // when the strip goes.
  std::unique_ptr<QThreadPool> m_piscina;
};

class TiraPaginas : public QListView {
  Q_OBJECT
 public:
  explicit TiraPaginas(QWidget* parent = nullptr);

  // The pages of the document and the one shown (indices from 0).
  void Poner(int total, int actual, FuenteMiniatura fuente);
  void Marcar(int actual);
  ModeloMiniaturas* Modelo() const { return m_modelo; }
  // The width the strip needs.
  static int Ancho();

 signals:
  void Elegida(int pagina);

 private:
  ModeloMiniaturas* m_modelo;
};
