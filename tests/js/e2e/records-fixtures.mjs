// Synthetic downloads for the record tabs: a driver card with a year of days
// and full record memories, and a vehicle unit with a month of detailed speed.
const DAY = 86400000;

const iso = (ms) => new Date(ms).toISOString().replace('.000Z', 'Z');
const dateOf = (ms) => iso(ms).slice(0, 10);
const at = (day0, n, minute) => iso(Date.parse(day0 + 'T00:00:00Z') + n * DAY + minute * 60000);

/** A second-generation (v2) card: 366 days, 200 vehicles, 112 places, 336 GNSS positions, 400 loads. */
export function yearCard() {
  const first = Date.parse('2023-03-01T00:00:00Z');
  const days = [];
  for (let n = 0; n < 366; n++) {
    days.push({
      date: dateOf(first + n * DAY), distance: 400 + (n % 50),
      changes: [
        { min: 0, act: 'rest', card: false }, { min: 360, act: 'work' }, { min: 380, act: 'drive' },
        { min: 620, act: 'rest' }, { min: 665, act: 'drive' }, { min: 900, act: 'work' }, { min: 930, act: 'rest', card: false },
      ],
    });
  }
  const d0 = '2023-03-01';
  const vehicles = [];
  let odo = 100000;
  for (let i = 0; i < 200; i++) {
    const begin = odo;
    // One vehicle's odometer was replaced during the use: its distance is unknown.
    const end = i === 7 ? begin - 500 : begin + 700 + i;
    vehicles.push({
      registration: 'CA' + String(1000 + i) + 'AB', nation: 7, first_use: at(d0, Math.floor(i * 1.8), 360),
      last_use: at(d0, Math.floor(i * 1.8) + 1, 930), odometer_begin: begin, odometer_end: end,
      vin: 'WDB9634031L' + String(100000 + i), counter: i,
    });
    odo = Math.max(begin, end) + 10;
  }
  const places = [];
  for (let i = 0; i < 56; i++) {
    const n = 310 + i;
    places.push({ time: at(d0, n, 360), type: 0, country: i === 3 ? 0x0E : 7, region: i === 3 ? 3 : 0, odometer: 300000 + i * 900, lat: 42.6977, lon: 23.3219 });
    places.push({ time: at(d0, n, 930), type: 1, country: 7, region: 0, odometer: 300000 + i * 900 + 850, lat: 42.1354, lon: 24.7453 });
  }
  const gnss = [];
  for (let i = 0; i < 336; i++) gnss.push({ time: at(d0, i, 560), lat: 42.5 + (i % 10) / 100, lon: 23.9, accuracy: 4, odometer: 200000 + i * 400 });
  const loads = [];
  for (let i = 0; i < 400; i++) loads.push({ time: at(d0, Math.floor(i / 2) + 100, 370 + (i % 2) * 500), operation: 1 + (i % 2), lat: 42.69, lon: 23.32, odometer: 250000 + i * 200 });
  const borders = [];
  for (let i = 0; i < 30; i++) borders.push({ time: at(d0, 200 + i * 5, 700), left: 7, entered: 0x29, lat: 43.85, lon: 25.95, odometer: 260000 + i * 2000 });
  return {
    generation: '2v2',
    card: { number: 'BG00000055511100', nation: 7, authority: 'ИААА', issue: '2022-02-01T09:00:00Z', validity_begin: '2022-02-01T00:00:00Z', expiry: '2027-01-31T23:59:59Z' },
    holder: { surname: 'ГЕОРГИЕВ', first_names: 'ГЕОРГИ', birth_date: '1975-05-05', language: 'bg' },
    licence: { number: '300111222', nation: 7, authority: 'МВР' },
    days, vehicles, places, gnss, loads, border_crossings: borders,
    events: [
      { type: 5, begin: at(d0, 360, 400), end: at(d0, 360, 402), registration: 'CA1199AB', nation: 7 },
      { type: 0x0B, begin: at(d0, 362, 700), end: at(d0, 362, 701), registration: 'CA1199AB', nation: 7 },
    ],
    faults: [],
    specific_conditions: [{ time: at(d0, 300, 600), type: 2 }, { time: at(d0, 300, 660), type: 1 }],
    control: { type: 1, time: at(d0, 350, 600), card_type: 3, card_nation: 7, card_number: 'BG00000000777700', registration: 'CA1190AB', nation: 7, begin: at(d0, 322, 0), end: at(d0, 350, 600) },
    last_download: at(d0, 340, 480),
  };
}

/** A second-generation (v2) unit: 30 days of two drivers and eight hours a day of second-by-second speed. */
export function monthUnit() {
  const d0 = '2024-04-01';
  const card = (number, type = 1) => ({ type, nation: 7, number, generation: 2 });
  const ivan = card('BG00000012345600');
  const maria = card('BG00000065432100');
  const company = card('BG00000099999900', 4);
  const days = [];
  const speed = [];
  let odo = 500000;
  for (let n = 0; n < 30; n++) {
    const who = n % 2 ? maria : ivan;
    const last = n === 29;
    days.push({
      date: at(d0, n, 0).slice(0, 10), odometer: odo,
      card_iw: [{
        surname: n % 2 ? 'Петрова' : 'Иванов', first_names: n % 2 ? 'Мария' : 'Иван', card: who, expiry: '2028-01-31T23:59:59Z',
        inserted: at(d0, n, 300), odometer_in: odo, slot: 0,
        // The card of the last day is still in the unit at the download.
        ...(last ? {} : { withdrawn: at(d0, n, 1000), odometer_out: odo + 640 }),
        previous: { registration: 'CA1234AB', nation: 7, withdrawn: at(d0, Math.max(0, n - 1), 1000) }, manual: n === 4 ? 1 : 0,
      }],
      changes: [
        { min: 0, act: 'rest', slot: 'driver', card: false }, { min: 0, act: 'rest', slot: 'codriver', card: false },
        { min: 300, act: 'work' }, { min: 320, act: 'drive' }, { min: 560, act: 'rest' }, { min: 605, act: 'drive' },
        { min: 845, act: 'work' }, { min: 870, act: 'drive' }, { min: 980, act: 'work' },
        ...(last ? [] : [{ min: 1000, act: 'rest', slot: 'driver', card: false }]),
      ],
      places: [
        { card: who, time: at(d0, n, 300), type: 0, country: n === 2 ? 0x0E : 7, region: n === 2 ? 3 : 0, odometer: odo, lat: 42.6977, lon: 23.3219, accuracy: 5 },
        ...(last ? [] : [{ card: who, time: at(d0, n, 1000), type: 1, country: 7, odometer: odo + 640, lat: 42.1354, lon: 24.7453, accuracy: 5 }]),
      ],
      gnss: [{ time: at(d0, n, 500), driver_card: who, lat: 42.5, lon: 23.9, accuracy: 4, odometer: odo + 180 }],
      loads: [{ time: at(d0, n, 310), operation: 1, driver_card: who, lat: 42.6977, lon: 23.3219, odometer: odo }],
    });
    for (const [from, to] of [[320, 560], [605, 845], [870, 980]]) {
      for (let m = from; m < to; m++) {
        const s = [];
        for (let i = 0; i < 60; i++) s.push(60 + ((m * 7 + i) % 31));
        speed.push({ begin: at(d0, n, m), speeds: s });
      }
    }
    odo += 640;
  }
  return {
    generation: '2v2',
    vehicle: { vin: 'WDB9634031L654321', registration: 'PB7777XK', nation: 7 },
    current_time: at(d0, 29, 1010), downloadable_from: at(d0, 0, 0), downloadable_to: at(d0, 29, 1010), card_slots: 0x01,
    last_download: { time: at(d0, 14, 1100), card: company, by: 'Транс ЕООД' },
    company_locks: [
      { in: '2023-06-01T09:00:00Z', out: '2024-01-10T09:00:00Z', company: 'Стара Фирма ООД', address: 'Русе', card: card('BG00000088888800', 4) },
      { in: '2024-01-10T10:00:00Z', company: 'Транс ЕООД', address: 'София, ул. Пирин 1', card: company },
    ],
    controls: [{ type: 1, time: at(d0, 20, 600), card: card('BG00000000777700', 3), begin: at(d0, 0, 0), end: at(d0, 20, 600) }],
    days,
    events: [{ type: 5, purpose: 0, begin: at(d0, 3, 330), end: at(d0, 3, 331), cards: [maria], similar: 1 }],
    faults: [{ type: 0x35, purpose: 0, begin: at(d0, 9, 700), end: at(d0, 9, 760), cards: [ivan] }],
    overspeed_control: { last_control: at(d0, 20, 600), first_since: at(d0, 22, 400), count: 2 },
    overspeed_events: [
      { type: 7, purpose: 0, begin: at(d0, 22, 400), end: at(d0, 22, 402), max: 97, avg: 93, card: ivan, similar: 1 },
      { type: 7, purpose: 0, begin: at(d0, 25, 700), end: at(d0, 25, 703), max: 99, avg: 94, card: maria, similar: 1 },
    ],
    time_adjustments: [{ old: at(d0, 10, 0), new: at(d0, 10, 2), workshop: 'Тахо Сервиз', address: 'Пловдив', card: card('BG00000077777700', 2) }],
    speed,
    technical: {
      manufacturer: 'Demo Tachographs', address: 'Sofia', part_number: 'DT-2024-V2', serial: 4712, software: [48, 49, 48, 50],
      installed: '2023-05-20T10:00:00Z', manufactured: '2023-05-01T00:00:00Z', approval: 'e1-84', map_version: 'N21-20220901',
      sensor: { serial: 816, approval: 'e1-85', paired: '2023-06-01T08:00:00Z' },
      calibrations: [{
        purpose: 3, workshop: 'Тахо Сервиз', address: 'Пловдив', card: card('BG00000077777700', 2), vin: 'WDB9634031L654321',
        registration: 'PB7777XK', nation: 7, w: 8000, k: 8000, l: 3200, tyre: '315/70R22.5', speed: 90,
        old_odometer: 400000, new_odometer: 400000, old_time: '2023-06-01T08:00:00Z', new_time: '2023-06-01T08:00:00Z',
        next: '2025-06-01T08:00:00Z', country: 7,
      }],
    },
  };
}
