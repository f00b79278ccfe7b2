#pragma once
// Inside the engine layer only: lets a caller's function run every so many engine steps while
// a connection works (its progress handler); the function's false interrupts the statement in
// hand. The connection must outlive it.

#include <sqlite3.h>

#include <functional>

namespace bd {

class Vigilancia {
 public:
  Vigilancia(sqlite3* db, const std::function<bool()>& seguir, int pasosEntreAvisos)
      : m_db(db), m_seguir(seguir) {
    if (m_db && m_seguir) sqlite3_progress_handler(m_db, pasosEntreAvisos, &Avisar, this);
  }
  ~Vigilancia() {
    if (m_db && m_seguir) sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
  }
  Vigilancia(const Vigilancia&) = delete;
  Vigilancia& operator=(const Vigilancia&) = delete;

 private:
  static int Avisar(void* p) { return static_cast<Vigilancia*>(p)->m_seguir() ? 0 : 1; }
  sqlite3* m_db;
  const std::function<bool()>& m_seguir;
};

}  // namespace bd
