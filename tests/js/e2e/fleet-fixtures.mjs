// Synthetic downloads of a transport company, as dddsynth writes them: driver
// cards and vehicle units over chosen stretches of days of one working life
// (a download of days [first, last] holds exactly those days, so overlapping
// downloads of one card or unit agree and merge). Day 0 is `base`.
import fs from 'node:fs';
import path from 'node:path';
import { synthFile } from './harness.mjs';

const DAY = 86400000;

export function dateOf(base, day) {
  return new Date(Date.parse(base + 'T00:00:00Z') + day * DAY).toISOString().slice(0, 10);
}
function at(base, day, minute) {
  return new Date(Date.parse(base + 'T00:00:00Z') + day * DAY + minute * 60000).toISOString().replace('.000Z', 'Z');
}

// Working days Monday to Friday (base is a Monday); the start and the
// driving shift with the driver so that drivers differ in their verdicts.
function workChanges(day, shift) {
  const start = 360 + ((day + shift) % 3) * 30;
  const long = shift % 2 ? 60 : 0;
  return [
    { min: 0, act: 'rest', card: false }, { min: start, act: 'work' }, { min: start + 20, act: 'drive' },
    { min: start + 270 + long, act: 'rest' }, { min: start + 315 + long, act: 'drive' }, { min: start + 515 + long, act: 'avail' },
    { min: start + 545 + long, act: 'drive' }, { min: start + 635 + long, act: 'work' }, { min: start + 665 + long, act: 'rest', card: false },
  ];
}

/** A driver: {number (16 characters), surname, first} and shift (0, 1, 2, …). */
export function cardDescription(base, driver, first, last) {
  const days = [];
  for (let d = first; d <= last; d++) {
    const weekend = d % 7 >= 5;
    days.push(weekend
      ? { date: dateOf(base, d), distance: 0, changes: [{ min: 0, act: 'rest', card: false }] }
      : { date: dateOf(base, d), distance: 300 + (d % 50), changes: workChanges(d, driver.shift) });
  }
  return {
    generation: 2,
    card: {
      number: driver.number, nation: 7, issue: '2019-05-10T09:00:00Z', validity_begin: '2019-05-10T00:00:00Z',
      expiry: '2031-05-09T23:59:59Z',
    },
    holder: { surname: driver.surname, first_names: driver.first, birth_date: '1980-03-05' },
    days,
    last_download: at(base, first, 0),
  };
}

/** A vehicle {vin, registration} driven by one driver over days [first, last]. */
export function unitDescription(base, vehicle, driver, first, last) {
  const card = { type: 1, nation: 7, number: driver.number, generation: 2 };
  const days = [];
  for (let d = first; d <= last; d++) {
    const odo = 100000 + d * 400;
    const day = { date: dateOf(base, d), odometer: odo };
    if (d % 7 >= 5) {
      day.changes = [{ min: 0, act: 'rest', card: false }];
    } else {
      const changes = workChanges(d, driver.shift);
      const start = changes[1].min;
      const end = changes[changes.length - 1].min;
      day.card_iw = [{
        surname: driver.surname, first_names: driver.first, card, expiry: '2031-05-09T23:59:59Z', inserted: at(base, d, start),
        odometer_in: odo, slot: 0, withdrawn: at(base, d, end), odometer_out: odo + 350,
      }];
      day.changes = changes;
    }
    days.push(day);
  }
  return {
    generation: 2,
    vehicle: { vin: vehicle.vin, registration: vehicle.registration, nation: 7 },
    current_time: at(base, last + 1, 0),
    downloadable_from: at(base, first, 0),
    downloadable_to: at(base, last + 1, 0),
    last_download: at(base, first, 0),
    days,
  };
}

export function driver(i) {
  const names = ['IVANOV', 'PETROV', 'GEORGIEV', 'DIMITROV', 'STOYANOV', 'KOLEV', 'NIKOLOV', 'TODOROV'];
  const firsts = ['GEORGI', 'IVAN', 'PETAR', 'STEFAN', 'NIKOLAY'];
  return {
    // The first 13 characters tell the cards apart (the last ones count the card's renewals).
    number: 'BG' + String(i).padStart(6, '0') + '123456' + '00',
    surname: names[i % names.length] + (i >= names.length ? '-' + String.fromCharCode(65 + (Math.floor(i / names.length) % 26)) : ''),
    first: firsts[i % firsts.length],
    shift: i,
  };
}

export function vehicle(i) {
  return { vin: 'WDB' + String(10000000000000 + i).padStart(14, '0'), registration: 'CB' + String(1000 + i).padStart(4, '0') + 'AB' };
}

/** Writes a card download of days [first, last] into dir/name. */
export function writeCard(dddsynth, dir, name, base, drv, first, last) {
  fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
  return synthFile(dddsynth, dir, name, ['card'], JSON.stringify(cardDescription(base, drv, first, last)));
}

export function writeUnit(dddsynth, dir, name, base, veh, drv, first, last) {
  fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
  return synthFile(dddsynth, dir, name, ['vu'], JSON.stringify(unitDescription(base, veh, drv, first, last)));
}

/** The Monday on or before a date (YYYY-MM-DD). */
export function mondayOf(date) {
  const ms = Date.parse(date + 'T00:00:00Z');
  const wd = (new Date(ms).getUTCDay() + 6) % 7;
  return new Date(ms - wd * DAY).toISOString().slice(0, 10);
}
