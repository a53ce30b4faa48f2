-- The SQLite part of the sample folder: the cities the shop delivers to.
--   sqlite3 shop.db < shop.sql
BEGIN;
CREATE TABLE deliveries (
    city    TEXT PRIMARY KEY,
    days    INTEGER NOT NULL,   -- days from order to door
    courier TEXT NOT NULL
);
INSERT INTO deliveries VALUES
    ('Москва', 1, 'СДЭК'), ('Казань', 2, 'Почта России'), ('Тверь', 2, 'СДЭК'),
    ('Нижний Новгород, Россия', 3, 'Boxberry'), ('Омск', 5, 'Почта России'),
    ('Пермь', 4, 'Boxberry');
COMMIT;
